// Module 12, the login server: the login request (its password checked on a worker),
// the matrix card, actor creation and deletion, the forced login of a locked account,
// entering the game through the queue, and the client's switch-state requests.
#pragma once

#include <cstdint>
#include <string>

#include "AccountStore.h"
#include "Connection.h"
#include "MapEntryModule.h"
#include "RequestLog.h"
#include "ServerContext.h"

namespace loopback {

class LoginModule {
public:
    LoginModule(ServerContext& ctx, MapEntryModule& mapEntry) : ctx_(ctx), mapEntry_(mapEntry) {}

    // True: done with the request; false: it was handed on (a password check) and is
    // finished later.
    bool handle(Connection& c, ReceivedRequest& r);

    // The handshake a new connection gets (mode, key length or fixed key from the options).
    void sendHandshake(Connection& c);

private:
    bool onLogin(Connection& c, ReceivedRequest& r);
    void loginChecked(Connection* c, ReceivedRequest& r, const std::string& accountName, const std::string& desc,
                      bool ok);
    void onMatrixAnswer(Connection& c, ReceivedRequest& r);
    void onCreateActor(Connection& c, ReceivedRequest& r);
    bool onDeleteActor(Connection& c, ReceivedRequest& r);
    void deleteChecked(Connection* c, ReceivedRequest& r, const std::string& name, bool ok);
    void onEnterGame(Connection& c, ReceivedRequest& r);
    void onSwitchState(Connection& c, ReceivedRequest& r);
    void onForceLogin(Connection& c, ReceivedRequest& r);

    void afterLogin(Connection& c, Account& acc);
    void toActorSelection(Connection& c, Account& acc);
    void sendMatrixChallenge(Connection& c, const Account& acc);
    void sendActorList(Connection& c, const Account& acc);
    void queueStep(Connection& c);

    ServerContext& ctx_;
    MapEntryModule& mapEntry_;
};

}  // namespace loopback
