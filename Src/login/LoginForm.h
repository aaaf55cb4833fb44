// The account login screen: picks a login server from the configured lists
// and connects (trying the others when a connection fails), answers the
// server's handshake with the login request, offers the partner login
// through its plug-in and follows the login server's orders of the login
// state. It draws a full-screen background and a 3D scene model.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "LoginScene.h"
#include "ModuleAlloc.h"

class LoginForm : public LoginSceneForm {
public:
    static constexpr uint32_t kFormId = 0;
    static constexpr uint16_t kHostEventLoginEnter = 800;

    LoginForm();
    ~LoginForm() override;

    uint32_t getFormId() override { return kFormId; }
    void onEnter() override;
    void onLeave() override;
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override;

    void OnConnected(INetConnection* connection) override;
    void OnDisconnected(INetConnection* connection, uint32_t reason) override;
    void OnError(INetConnection* connection, uint32_t errorCode) override;

    void release() override;

    // The script entry UserLogin.
    void login(const std::string& account, const std::string& password);
    // The script entry Login_Vellmar; the flag is not read.
    void partnerLogin(uint32_t mode, const std::string& account, const std::string& password, bool flag);
    void connectServer(const char* address, uint16_t port);
    // Sends the waiting login once a handshake chose the cipher. Whatever
    // stops it half-way ends the attempt: the password is not left behind.
    void sendLoginRequest() noexcept;
    void onHandshake(const void* body, uint32_t length);
    void onServerMessage(const void* body, uint32_t length);
    static bool loadPartnerPlugin();
    // Frees the plug-in and forgets the seeds and the last error text (an
    // unload of the library).
    static void forgetProcessState() noexcept;

    // -1 until a handshake of the current connection arrived.
    int32_t cryptMode() const noexcept { return cryptMode_; }
    // An account and a password wait for a handshake to be sent.
    bool loginWaiting() const noexcept { return attemptPending_; }
    // The form still holds an account or a password of the player's.
    bool holdsCredentials() const noexcept { return !account_.empty() || !password_.empty(); }
    // The login servers not tried yet.
    size_t remainingServers() const noexcept {
        return serverAddresses_.size() < serverPorts_.size() ? serverAddresses_.size() : serverPorts_.size();
    }

private:
    using TextList = std::vector<std::string, ModuleAllocator<std::string>>;

    void freeKey() noexcept;
    void wipeCredentials() noexcept;
    void startLogin(const std::string& account, const std::string& password);
    void sendLoginRequestSteps();
    // The attempt ends with a final text: nothing of it is kept to be sent.
    void endAttempt(const char* finalText) noexcept;
    // Connects to one remaining server chosen with the seed; a server whose
    // port is unusable counts as failed and the next one is tried. False when
    // no server was left to connect to.
    bool connectRemaining(uint32_t seed);
    void refreshProgress(const char* text, int32_t kind);

    int32_t cryptMode_ = -1;
    uint8_t keyLength_ = 0;
    uint8_t* key_ = nullptr;
    std::string account_;
    std::string password_;
    // Set by a login call, cleared when the attempt is sent or ends.
    bool attemptPending_ = false;
    TextList serverAddresses_;
    TextList serverPorts_;
};

// The operating system's message for an error code (UTF-8), or
// "未知错误!错误码为" and the code when the system has none.
std::string systemErrorText(uint32_t code);
