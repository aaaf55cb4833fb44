#define CTRL_SOURCE "..\\Src\\LoginForm"
#include "LoginForm.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Buffer.h"
#include "EventArgs.h"
#include "FailurePolicy.h"
#include "FormEvents.h"
#include "FormManager.h"
#include "HostServices.h"
#include "Log.h"
#include "LoginFormSupport.h"
#include "LoginServerProtocol.h"
#include "ScriptApi.h"
#include "SecretWipe.h"
#include "StringHelper.h"
#include "client/IClientGlobal.h"
#include "encrypt_RC4.h"
#include "morvek/Application.h"
#include "morvek/ClientGlobal.h"
#include "morvek/IniFile.h"
#include "morvek/Memory.h"
#include "morvek/Module.h"
#include "morvek/Timer.h"
#include "morvek/WindowArea.h"
#include "win32/SystemError.h"

namespace {

// The login server tried when "config.ini" names none.
constexpr const char* kDefaultServerAddresses = "127.0.0.1,";
constexpr const char* kDefaultServerPorts = "9000,";
constexpr uint32_t kDefaultVersion = 555;
constexpr const char* kPluginName = "Login_Vellmar.dll";
constexpr uint32_t kPluginText = 256;
// [Login] key of "config.ini": not 0 refuses to send the login request in the clear.
constexpr const char* kRefusePlainLoginKey = "RefusePlainLogin";

using ValidateFn = int (*)(const char*, const char*, int, char*, int, char*, int);
using ValidateExFn = int (*)(const char*, const char*, const char*, char*, int, char*, int, uint32_t, void*, int, int,
                             int, int);

// Process-wide: the plug-in and its two entries, the two seeds of the server
// choice and the last system error text.
struct LoginProcessState {
    qen::Module* plugin = nullptr;
    ValidateFn validate = nullptr;
    ValidateExFn validateEx = nullptr;
    bool loginSeedTaken = false;
    uint32_t loginSeed = 0;
    bool failoverSeedTaken = false;
    uint32_t failoverSeed = 0;
    std::string lastErrorText;
};

LoginProcessState& process() {
    static LoginProcessState s;
    return s;
}

uint32_t loginSeed() {
    LoginProcessState& s = process();
    if (!s.loginSeedTaken) {
        s.loginSeed = static_cast<uint32_t>(std::rand());
        s.loginSeedTaken = true;
    }
    return s.loginSeed;
}

uint32_t failoverSeed() {
    LoginProcessState& s = process();
    if (!s.failoverSeedTaken) {
        s.failoverSeed = static_cast<uint32_t>(std::rand());
        s.failoverSeedTaken = true;
    }
    return s.failoverSeed;
}

encrypt_RC4& loginCipher() {
    static encrypt_RC4 cipher;
    return cipher;
}

using formevents::fireFormEvent;
using formevents::firePlain;

void wipeText(std::string& text) noexcept {
    if (!text.empty()) wipeSecret(text.data(), text.size());
    text.clear();
}

// A port text as the form reads it; 0 when it is no usable port.
uint16_t portOf(const std::string& text) {
    const int value = StringHelper::toInt(text);
    return value >= 1 && value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

// The server's result text of a partner refusal (code page 936).
std::string partnerRefusalText(int result) {
    switch (result) {
        case 1:
            return CTRL_W("帐号不存在!");
        case 2:
            return CTRL_W("密码错误!");
        case 3:
            return CTRL_W("帐号错误");
        case 4:
            return CTRL_W("请求访问服务器失败，您可尝试重新访问!");
        case 5:
        case 6:
            return CTRL_W("参数错误");
        default: {
            std::string text = CTRL_W("未知错误:");
            text += std::to_string(result);
            return text;
        }
    }
}

}  // namespace

void LoginForm::forgetProcessState() noexcept {
    LoginProcessState& s = process();
    if (s.plugin) qen::freeModule(s.plugin);
    s = LoginProcessState{};
}

std::string systemErrorText(uint32_t code) {
    std::string text;
    // Only a line's text: without it the line is cut short, the caller goes on.
    CTRL_BEST_EFFORT("systemErrorText", [&] {
        char buffer[256] = {};
        if (win32::systemErrorText(code, buffer, sizeof buffer)) {
            text = buffer;
        } else {
            text = CTRL_W("未知错误!错误码为");
            text += std::to_string(code);
        }
        process().lastErrorText = text;
    });
    return text;
}

LoginForm::LoginForm() : LoginSceneForm("Root/LoginBack") {
    formevents::addFormEvents({"OnLoginEnter", "OnLoginEnable", "OnLoginDisable", "OnOpenProgressInfo",
                               "OnRefreshProgressInfo", "OnLoginOk", "OnReloadUserName"});
}

LoginForm::~LoginForm() {
    scene_.release();
    freeKey();
    wipeCredentials();
}

void LoginForm::freeKey() noexcept {
    if (key_) {
        wipeSecret(key_, keyLength_);
        qen::deallocate(key_);
    }
    key_ = nullptr;
    keyLength_ = 0;
}

void LoginForm::wipeCredentials() noexcept {
    wipeText(account_);
    wipeText(password_);
}

void LoginForm::endAttempt(const char* finalText) noexcept {
    attemptPending_ = false;
    wipeCredentials();
    if (finalText) CTRL_BEST_EFFORT("LoginForm final text", [&] { refreshProgress(finalText, 0); });
}

void LoginForm::refreshProgress(const char* text, int32_t kind) {
    RefreshProgressInfoArgs args(text, kind);
    fireFormEvent("OnRefreshProgressInfo", args);
}

void LoginForm::onEnter() {
    CTRL_GUARDED("LoginForm::onEnter", [this] {
        CTRL_LOG(kLogTrace, "LoginForm::onEnter");
        CTRL_BEST_EFFORT("LoginForm enter events", [] {
            firePlain("OnLoginEnter");
            firePlain("OnLoginEnable");
        });
        if (IEventEngine* events = host::eventEngine())
            events->fireEvent(kHostEventLoginEnter, kSourceSystem, 0, nullptr, 0);
        if (!loadPartnerPlugin()) CTRL_LOG(kLogError, "Load Login_VellmarDLL failed!!");
        enterScene();
    });
}

void LoginForm::onLeave() {
    CTRL_GUARDED("LoginForm::onLeave", [this] {
        CTRL_LOG(kLogTrace, "LoginForm::onLeave");
        release();
    });
}

void LoginForm::release() {
    // Away from the login screen no request of this attempt can follow.
    attemptPending_ = false;
    wipeCredentials();
    LoginSceneForm::release();
}

void LoginForm::onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) {
    using namespace loginproto;
    CTRL_GUARDED("LoginForm::onMessage", [&] {
        switch (action) {
            case MSG_LOGINSERVER_HANDSHAKE:
                onHandshake(body, bodyLength);
                break;
            case MSG_LOGINSERVER_MESSAGE:
                onServerMessage(body, bodyLength);
                break;
            case MSG_LOGINSERVER_ACTOR_INFO:
                if (!actorInfoComplete(body, bodyLength)) {
                    logShortBody(CTRL_SOURCE, LoginStage::Login, MSG_LOGINSERVER_ACTOR_INFO);
                    break;
                }
                if (FormManager* manager = gFormManager) manager->setActorList(body, bodyLength);
                break;
            case MSG_LOGINSERVER_SWITCH_STATE:
                runSwitchState(SwitchColumn::Login, LoginStage::Login, body, bodyLength, CTRL_SOURCE);
                break;
            default:
                break;
        }
    });
}

void LoginForm::onHandshake(const void* body, uint32_t length) {
    loginproto::Handshake handshake;
    if (!loginproto::readHandshake(body, length, handshake)) {
        loginproto::logShortBody(CTRL_SOURCE, loginproto::LoginStage::Login, loginproto::MSG_LOGINSERVER_HANDSHAKE);
        return;
    }
    freeKey();
    cryptMode_ = handshake.cryptMode;
    if (handshake.keyLength > 0) {
        key_ = static_cast<uint8_t*>(qen::allocate(handshake.keyLength));
        if (key_) {
            std::memcpy(key_, handshake.key, handshake.keyLength);
            keyLength_ = handshake.keyLength;
        } else {
            // Without the key nothing is sent (below).
            CTRL_LOG(kLogError, "LoginForm::onHandshake: out of memory for the key");
        }
    }
    sendLoginRequest();
}

void LoginForm::onServerMessage(const void* body, uint32_t length) {
    loginproto::ServerMessage message;
    if (!loginproto::readServerMessage(body, length, true, message)) {
        loginproto::logShortBody(CTRL_SOURCE, loginproto::LoginStage::Login, loginproto::MSG_LOGINSERVER_MESSAGE);
        return;
    }
    CTRL_LOG(kLogInfo, "LoginForm::onMessage,return has no error!" << message.text);
    refreshProgress(message.text.c_str(), 0);
}

void LoginForm::login(const std::string& account, const std::string& password) {
    // Whatever stops the attempt half-way, its password is not left behind.
    if (!CTRL_GUARDED("LoginForm::login", false, [&] {
            startLogin(account, password);
            return true;
        }))
        endAttempt(nullptr);
}

void LoginForm::startLogin(const std::string& account, const std::string& password) {
    wipeCredentials();
    account_ = account;
    password_ = password;
    attemptPending_ = true;
    firePlain("OnLoginDisable");
    firePlain("OnOpenProgressInfo");
    refreshProgress(CTRL_W("正在连接服务器，请稍候..."), 1);

    INetConnection* net = host::connection();
    if (net && net->isConnected()) {
        // The coming handshake sends the request when none came yet.
        if (cryptMode_ >= 0) sendLoginRequest();
        return;
    }

    qen::IniFile config("config.ini");
    const std::string addresses = config.getString("Network", "ip", kDefaultServerAddresses);
    const std::string ports = config.getString("Network", "port", kDefaultServerPorts);
    StringHelper::split(serverAddresses_, addresses.c_str(), ',');
    StringHelper::split(serverPorts_, ports.c_str(), ',');
    // Entries left from an earlier attempt stay in front; an unpaired tail
    // would shift every later pair, so both lists keep their common length.
    const size_t n = remainingServers();
    serverAddresses_.resize(n);
    serverPorts_.resize(n);

    const size_t nServerCount = n;
    CTRL_ASSERT(nServerCount>=1, );
    // No server (or none with a usable port): the final text, no list is indexed.
    if (!connectRemaining(loginSeed())) endAttempt(CTRL_W("连接服务器失败！"));
}

bool LoginForm::connectRemaining(uint32_t seed) {
    bool first = true;
    while (remainingServers() > 0) {
        if (!first) refreshProgress(CTRL_W("正在尝试连接其他服务器..."), 1);
        first = false;
        const int32_t n = static_cast<int32_t>(remainingServers());
        int32_t i = qen::randomRange(0, n - 1, seed);
        if (i < 0 || i >= n) i = 0;
        const std::string address = serverAddresses_[static_cast<size_t>(i)];
        const std::string portText = serverPorts_[static_cast<size_t>(i)];
        serverAddresses_.erase(serverAddresses_.begin() + i);
        serverPorts_.erase(serverPorts_.begin() + i);
        const uint16_t port = portOf(portText);
        if (port != 0) {
            connectServer(address.c_str(), port);
            return true;
        }
        // An unusable port counts as a server that failed to connect.
        CTRL_LOG(kLogError, CTRL_W("连接服务器失败:") << address << ":" << portText);
    }
    return false;
}

void LoginForm::connectServer(const char* address, uint16_t port) {
    IClientGlobal* g = host::global();
    if (!g) return;
    g->setNetFilter(qen::createNetFilter(0, 0, 2));
    becomeConnectionHandler();
    if (INetConnection* net = g->getNetConnection()) net->connect(address ? address : "", port);
}

void LoginForm::sendLoginRequest() noexcept {
    // The login, the partner login and the handshake all meet here.
    if (!CTRL_BEST_EFFORT("LoginForm::sendLoginRequest", [this] { sendLoginRequestSteps(); })) endAttempt(nullptr);
}

void LoginForm::sendLoginRequestSteps() {
    if (cryptMode_ < 0) {
        static bool ignore = false;
        ctrlAssertReportOnly(CTRL_SOURCE, __LINE__, &ignore);
    }
    // A handshake with no login waiting (a second one, or one after the
    // request went) has nothing to send and no attempt to end, and no
    // waiting text to show over the attempt's final one.
    if (!attemptPending_) return;
    CTRL_BEST_EFFORT("LoginForm waiting text", [this] { refreshProgress(CTRL_W("正在验证密码，请稍候..."), 1); });
    // Every stop below shows a final text: the player is not left on the
    // waiting text.
    const std::string refused = CTRL_W("参数错误");
    if (account_.empty() || password_.empty()) {
        endAttempt(refused.c_str());
        return;
    }

    using namespace loginproto;
    qen::IniFile config("config.ini");
    const bool plainRefused = config.getInt("Login", kRefusePlainLoginKey, 0) != 0;
    bool ready = false;
    if (cryptMode_ == kCryptPlain) {
        if (plainRefused) {
            CTRL_LOG(kLogError,
                     "LoginForm::sendLoginRequest, a login in the clear (cipher mode 0) is refused by [Login] "
                         << kRefusePlainLoginKey);
        } else {
            // Peers still speak it; the line names the mode and nothing of the request.
            CTRL_LOG(kLogWarning,
                     "LoginForm::sendLoginRequest, the login server chose cipher mode 0: the login request goes "
                     "unciphered");
            ready = true;
        }
    } else if (cryptMode_ == kCryptRc4) {
        // A key of length 0 cannot key the cipher: nothing is sent rather than a plain body.
        ready = key_ && keyLength_ > 0;
        if (!ready) {
            static bool ignore = false;
            ctrlAssertReportOnly(CTRL_SOURCE, __LINE__, &ignore);
        }
    } else {
        static bool ignore = false;
        ctrlAssertReportOnly(CTRL_SOURCE, __LINE__, &ignore);
    }
    if (!ready) {
        if (cryptMode_ == kCryptPlain) {
            endAttempt(refused.c_str());
        } else {
            // The player is told; the account and password wait for the new
            // handshake a gateway redirect may still bring.
            CTRL_BEST_EFFORT("LoginForm final text", [&] { refreshProgress(refused.c_str(), 0); });
        }
        return;
    }

    uint8_t body[kLoginBodySize];
    LoginRequest request;
    request.version = static_cast<uint32_t>(config.getInt("Login", "version", kDefaultVersion));
    request.account = account_.c_str();
    request.password = password_.c_str();
    request.machine = qen::getMachineId(0);
    request.partnerId = static_cast<uint32_t>(config.getInt("Login", "PartnerID", 0));
    if (request.partnerId == 0) {
        std::string binConfig = qen::getWorkDirectory() ? qen::getWorkDirectory() : "";
        binConfig += "\\Bin\\config.ini";
        if (qen::fileExists(binConfig.c_str()))
            request.partnerId = static_cast<uint32_t>(qen::IniFile(binConfig.c_str()).getInt("Login", "PartnerID", 0));
    }
    fillLoginBody(request, body);

    // The request leaves once: the password is gone from here on, sent or not.
    attemptPending_ = false;
    wipeCredentials();
    bool sealed = true;
    if (cryptMode_ == kCryptRc4) sealed = rc4CipherField(loginCipher(), key_, keyLength_, body, kLoginBodySize);
    if (sealed) {
        Buffer<256> out;
        if (buildLogin(out, body)) out.send();
        if (out.data()) wipeSecret(out.data(), out.capacity());
    }
    wipeSecret(body, sizeof body);
    if (!sealed) {
        static bool ignore = false;
        ctrlAssertReportOnly(CTRL_SOURCE, __LINE__, &ignore);
        endAttempt(refused.c_str());
    }
}

void LoginForm::partnerLogin(uint32_t mode, const std::string& account, const std::string& password, bool) {
    LoginProcessState& s = process();
    if (!s.validate || !s.validateEx) {
        CTRL_LOG(kLogError, "Load Login_VellmarDLL failed!!");
        return;
    }
    char accountOut[kPluginText] = {};
    char passwordOut[kPluginText] = {};
    void* window = nullptr;
    if (qen::Application* app = qen::getApplication()) window = app->getWindowHandle();
    qen::WindowArea area;
    qen::getWindowClientArea(window, &area);

    int result = 0;
    if (mode == 0) {
        result = s.validate(account.c_str(), password.c_str(), 0, accountOut, kPluginText, passwordOut, kPluginText);
    } else {
        result = s.validateEx("", "", "", accountOut, kPluginText, passwordOut, kPluginText, mode, window, area.x,
                              area.y, area.width, area.height);
    }
    // The plug-in's texts are read only up to the end of their buffers.
    accountOut[kPluginText - 1] = 0;
    passwordOut[kPluginText - 1] = 0;
    const bool completed = CTRL_BEST_EFFORT("LoginForm::partnerLogin", [&] {
        if (result == 0) {
            wipeCredentials();
            account_ = accountOut;
            password_ = passwordOut;
            attemptPending_ = true;
            wipeSecret(accountOut, sizeof accountOut);
            wipeSecret(passwordOut, sizeof passwordOut);
            sendLoginRequest();
        } else {
            refreshProgress(partnerRefusalText(result).c_str(), 0);
        }
    });
    if (!completed && result == 0) endAttempt(nullptr);
    wipeSecret(accountOut, sizeof accountOut);
    wipeSecret(passwordOut, sizeof passwordOut);
}

bool LoginForm::loadPartnerPlugin() {
    LoginProcessState& s = process();
    if (!s.plugin) {
        // By full path in the client root, never through the loader's search path.
        std::string path = qen::getWorkDirectory() ? qen::getWorkDirectory() : "";
        if (path.empty()) return false;
        path += "\\";
        path += kPluginName;
        s.plugin = qen::loadModule(path.c_str());
        if (!s.plugin) return false;
    }
    s.validate = reinterpret_cast<ValidateFn>(qen::findSymbol(s.plugin, "KelvoraValidate"));
    s.validateEx = reinterpret_cast<ValidateExFn>(qen::findSymbol(s.plugin, "KelvoraValidateEx"));
    return s.validate && s.validateEx;
}

void LoginForm::OnConnected(INetConnection* connection) {
    CTRL_GUARDED("LoginForm::OnConnected", [&] {
        FormBase::OnConnected(connection);
        // A new connection brings its own handshake: the old server's mode and key are void.
        freeKey();
        cryptMode_ = -1;
    });
}

void LoginForm::OnDisconnected(INetConnection* connection, uint32_t reason) {
    CTRL_GUARDED("LoginForm::OnDisconnected", [&] {
        FormBase::OnDisconnected(connection, reason);
        if (logEnabled(kLogError)) CTRL_LOG(kLogError, CTRL_W("服务器断开连接:") << systemErrorText(reason));
        // Nothing of this attempt can be sent on a connection that is gone.
        endAttempt(CTRL_W("与服务器断开连接！"));
    });
}

void LoginForm::OnError(INetConnection* connection, uint32_t errorCode) {
    CTRL_GUARDED("LoginForm::OnError", [&] {
        FormBase::OnError(connection, errorCode);
        if (remainingServers() == 0) {
            if (logEnabled(kLogError)) CTRL_LOG(kLogError, CTRL_W("连接服务器失败:") << systemErrorText(errorCode));
            endAttempt(CTRL_W("连接服务器失败！"));
            return;
        }
        refreshProgress(CTRL_W("正在尝试连接其他服务器..."), 1);
        if (!connectRemaining(failoverSeed())) {
            CTRL_LOG(kLogError, CTRL_W("连接服务器失败:") << systemErrorText(errorCode));
            endAttempt(CTRL_W("连接服务器失败！"));
        }
    });
}

// ---------------------------------------------------------------- script entries

namespace {
LoginForm* currentLoginForm() { return formevents::currentFormAs<LoginForm>(); }
}  // namespace

bool UserLogin(const std::string& user, const std::string& password, bool) {
    return CTRL_GUARDED("UserLogin", false, [&] {
        LoginForm* form = currentLoginForm();
        if (!form) return false;
        form->login(user, password);
        return true;
    });
}

bool Login_Vellmar(uint32_t partner, const std::string& user, const std::string& password, bool flag) {
    return CTRL_GUARDED("Login_Vellmar", false, [&] {
        LoginForm* form = currentLoginForm();
        if (!form) return false;
        form->partnerLogin(partner, user, password, flag);
        return true;
    });
}
