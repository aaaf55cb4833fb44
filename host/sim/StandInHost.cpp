#include "host/sim/StandInHost.h"
#include <cstdio>
#include "host/lumetra/RecordingRenderSystem.h"
#include "host/morvek/StandIn.h"
#include "host/morvek/UdpSocket.h"
#include "host/sim/AreaClient.h"
#include "host/sim/ChatClient.h"
#include "host/sim/EntityClient.h"
#include "host/sim/EventEngine.h"
#include "host/sim/GameService.h"
#include "host/sim/InputManager.h"
#include "host/sim/LuaEngine.h"
#include "host/sim/MapView.h"
#include "host/sim/MessageDispatcher.h"
#include "host/sim/NetStatus.h"
#include "host/sim/RecordingConnection.h"
#include "host/sim/SchemeEngine.h"
#include "host/sim/SkillClient.h"
#include "host/sim/SoundEngine.h"
#include "host/sim/StandInViews.h"
#include "host/sim/StandInWorld.h"
#include "host/sim/TcpConnection.h"
#include "host/sim/TimerAxis.h"
#include "host/sim/VisualManager.h"

namespace standin {
namespace {
// The host installed last, null when that one is gone. The destructor compares against it before
// touching the globals.
StandInHost* gCurrent = nullptr;

// The look of %p depends on the C library, so this text is for people to read and not for
// comparing with fixed strings.
std::string pointerText(const void* p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}
}  // namespace

// Member order matters: the world takes the event engine, the map view takes the world and render
// system, and the entity client takes the world and map view. Members are built top down and
// destroyed bottom up, so each one outlives those that were handed its address.
struct StandInHost::Impl {
    render::RecordingRenderSystem renderSystem;
    EventEngine eventEngine;
    SchemeEngine schemeEngine;
    TimerAxis timerAxis;
    LuaEngine luaEngine;
    MessageDispatcher dispatcher;
    InputManager inputManager;
    VisualManager visualManager;
    RecordingConnection connection;
    std::unique_ptr<TcpConnection> tcp;  // set by useRealNetwork
    NetStatus netStatus;
    // The world before the services that answer from it.
    StandInWorld world{&eventEngine};
    MapView mapView{&world, &renderSystem};
    EntityClient entityClient{world, &mapView};
    AreaClient areaClient{world};
    ChatClient chatClient;
    GameService gameService;
    SoundEngine soundEngine;
    SkillClient skillClient;

    std::vector<StageReport> stageReports;
    std::vector<void*> netFilters;
    uint32_t refreshCount = 0;
    bool mapViewPresent = true;
    IMapView* mapViewInstead = nullptr;  // a test's own, or null

    // Makes the same choice as getNetConnection(), so the handler reported is the one on the
    // connection the library is given. Change both together.
    qen::IConnectionEventHandler* connectionHandler() const {
        return tcp ? tcp->eventHandler() : connection.eventHandler();
    }
};

// impl_ is built in the initializer list, before setClientGlobal publishes this host, so a getter
// called through the global finds its service.
StandInHost::StandInHost(const std::string& clientRoot) : impl_(std::make_unique<Impl>()) {
    setWorkDirectory(clientRoot);
    gCurrent = this;
    setClientGlobal(this);
    // The views are kept outside this object and outlive a host, so they are emptied here;
    // leftoverRegistrations() reads the same store.
    views().clear();
    // Capturing this is sound because the hook is held by an engine inside impl_, and the host can
    // be neither copied nor moved.
    impl_->luaEngine.setEnterGameHook([this] { impl_->world.enterGame(); });
    // Real UDP sockets on the loopback address while this host lives.
    setUdpSocketFactory([](uint16_t port, qen::IUDPHandler* handler) { return createUdpSocketImpl(port, handler); });
}

StandInHost::~StandInHost() {
    // If a second host was made while this one lived, the globals belong to that one and must
    // stay. The body runs before impl_ is destroyed, so the services are withdrawn from the global
    // while they still exist.
    if (gCurrent == this) {
        setUdpSocketFactory(nullptr);
        setClientGlobal(nullptr);
        gCurrent = nullptr;
    }
}

StandInHost* StandInHost::current() { return gCurrent; }

qen::IRenderSystem* StandInHost::getRenderSystem() { return &impl_->renderSystem; }
IEventEngine* StandInHost::getEventEngine() { return &impl_->eventEngine; }
ISchemeEngine* StandInHost::getSchemeEngine() { return &impl_->schemeEngine; }
qen::TimerAxis* StandInHost::getTimerAxis() { return &impl_->timerAxis; }
ILuaEngine* StandInHost::getLuaEngine() { return &impl_->luaEngine; }
IMessageDispatcher* StandInHost::getMessageDispatcher() { return &impl_->dispatcher; }
IInputManager* StandInHost::getInputManager() { return &impl_->inputManager; }
IVisualManager* StandInHost::getVisualManager() { return &impl_->visualManager; }
INetConnection* StandInHost::getNetConnection() {
    if (impl_->tcp) return impl_->tcp.get();
    return &impl_->connection;
}

void StandInHost::useRealNetwork() {
    // A repeated call keeps the existing connection together with its handler.
    if (!impl_->tcp) impl_->tcp = std::make_unique<TcpConnection>();
}
INetStatus* StandInHost::getNetStatus() { return &impl_->netStatus; }
IEntityClient* StandInHost::getEntityClient() { return &impl_->entityClient; }
// Absence wins over a test's own view: after setMapViewPresent(false) the answer is null even with
// mapViewInstead set. mapView() is not affected by either and gives the built-in one.
IMapView* StandInHost::getMapView() {
    if (!impl_->mapViewPresent) return nullptr;
    return impl_->mapViewInstead ? impl_->mapViewInstead : &impl_->mapView;
}
void StandInHost::setMapView(IMapView* view) { impl_->mapViewInstead = view; }
void StandInHost::setMapViewPresent(bool present) { impl_->mapViewPresent = present; }
ISoundEngine* StandInHost::getSoundEngine() { return &impl_->soundEngine; }
MapView& StandInHost::mapView() { return impl_->mapView; }
EntityClient& StandInHost::entityClient() { return impl_->entityClient; }
// Null until the entity store is told setTeamClient(true), and asked anew on each call, so a test
// can switch it midway.
ITeamClient* StandInHost::GetTeamClient() { return impl_->entityClient.entities().teamClient(); }
void StandInHost::setSelectedObject(EntityView* view) { impl_->visualManager.setSelected(view); }
IChatClient* StandInHost::getChatClient() { return &impl_->chatClient; }
IGameService* StandInHost::getGameService() { return &impl_->gameService; }
IAreaClient* StandInHost::getAreaClient() { return &impl_->areaClient; }
StandInWorld& StandInHost::world() { return impl_->world; }
ChatClient& StandInHost::chatClient() { return impl_->chatClient; }
GameService& StandInHost::gameService() { return impl_->gameService; }
AreaClient& StandInHost::areaClient() { return impl_->areaClient; }
SoundEngine& StandInHost::soundEngine() { return impl_->soundEngine; }
SkillClient& StandInHost::skillClient() { return impl_->skillClient; }
// The library sees null while the client is marked not present; tests still reach it through
// skillClient() to change that.
ISkillClient* StandInHost::getSkillClient() { return impl_->skillClient.present() ? &impl_->skillClient : nullptr; }

void StandInHost::refreshNow() { ++impl_->refreshCount; }

// The offset is added modulo 2^32, which makes negative ones work: tick 1000 with offset -200
// gives 800.
uint32_t StandInHost::getTime() { return qen::getTickMs() + static_cast<uint32_t>(clientTimeOffset_); }
// The pointer is only noted, not used, and a null is listed like any other value.
void StandInHost::setNetFilter(void* filter) { impl_->netFilters.push_back(filter); }
void StandInHost::reportClientStage(uint32_t flag, const char* text) {
    // A null text becomes an empty one, since a std::string must not be built from null.
    impl_->stageReports.push_back(StageReport{flag, text ? text : ""});
}

void StandInHost::advance(uint32_t ms) {
    // Timers go first, so the world's frame already sees what their handlers changed.
    impl_->timerAxis.advance(ms);
    impl_->world.frame();
}
// This and the three raise calls below act on the recording connection only. Once useRealNetwork()
// was called, a handler registered on the TCP connection hears nothing from them.
void StandInHost::receive(const std::vector<uint8_t>& bytes) { impl_->connection.receive(bytes); }
void StandInHost::raiseConnected() { impl_->connection.raiseConnected(); }
void StandInHost::raiseDisconnected(uint32_t reason) { impl_->connection.raiseDisconnected(reason); }
void StandInHost::raiseError(uint32_t code) { impl_->connection.raiseError(code); }
void StandInHost::pollNetwork() {
    // TCP is served only when in use, the UDP sockets in either case.
    if (impl_->tcp) impl_->tcp->poll();
    pollUdpSockets();
}
void StandInHost::fireHostEvent(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data,
                                uint32_t length) {
    impl_->eventEngine.deliver(eventId, sourceType, sourceId, data, length);
}
void StandInHost::setPing(uint32_t ping) { impl_->netStatus.setPing(ping); }
void StandInHost::setWindowSize(uint32_t width, uint32_t height) { impl_->renderSystem.setWindowSize(width, height); }
void StandInHost::failSchemeLoad(const std::string& fileName) { impl_->schemeEngine.failLoad(fileName); }

// The record getters that answer a reference show the live list: it grows with later calls, is
// emptied by clearRecords(), and must not be used after the host is gone. Copy it to compare
// before and after.
const std::vector<ScriptCall>& StandInHost::scriptCalls() const { return impl_->luaEngine.calls(); }
const std::vector<StageReport>& StandInHost::stageReports() const { return impl_->stageReports; }
const std::vector<void*>& StandInHost::netFilters() const { return impl_->netFilters; }
// Comes from the recording connection, so traffic over real TCP does not appear here; the same
// holds for connectRequests() and disconnectCount().
const std::vector<SentMessage>& StandInHost::sentMessages() const { return impl_->connection.sentMessages(); }
const std::vector<ConnectRequest>& StandInHost::connectRequests() const { return impl_->connection.connectRequests(); }
const std::vector<std::string>& StandInHost::schemeLoads() const { return impl_->schemeEngine.loads(); }
const std::vector<FiredEvent>& StandInHost::firedEvents() const { return impl_->eventEngine.firedEvents(); }
uint32_t StandInHost::refreshCount() const { return impl_->refreshCount; }
uint32_t StandInHost::disconnectCount() const { return impl_->connection.disconnectCount(); }

// Meant for use between the steps of a test: it drops what was recorded so far but keeps the
// setup, such as the TCP connection, the chosen map view and the clock offset.
void StandInHost::clearRecords() {
    impl_->luaEngine.clearRecords();
    impl_->stageReports.clear();
    impl_->netFilters.clear();
    impl_->connection.clearRecords();
    impl_->schemeEngine.clearRecords();
    impl_->eventEngine.clearRecords();
    impl_->refreshCount = 0;
    impl_->mapView.clearRecords();
    impl_->entityClient.clearRecords();
    impl_->soundEngine.clearRecords();
    impl_->chatClient.clearRecords();
}

IMessageHandler* StandInHost::messageHandler(uint16_t module) const { return impl_->dispatcher.handler(module); }
std::vector<uint16_t> StandInHost::registeredModules() const { return impl_->dispatcher.modules(); }
qen::IConnectionEventHandler* StandInHost::connectionHandler() const { return impl_->connectionHandler(); }
InputMessageHandler* StandInHost::inputHandler() const { return impl_->inputManager.handler(); }
IPreRenderSink* StandInHost::preRenderSink() const { return impl_->visualManager.sink(); }
const std::vector<TimerEntry>& StandInHost::timers() const { return impl_->timerAxis.timers(); }
bool StandInHost::hasTimer(uint32_t id, const qen::TimerHandler* handler) const {
    return impl_->timerAxis.has(id, handler);
}
const std::vector<EventSubscription>& StandInHost::eventSubscriptions() const {
    return impl_->eventEngine.subscriptions();
}

// Builds its lines from the current state on each call and changes nothing, so it can be called
// repeatedly. Call it while the host lives but after the library has shut down, or registrations
// still in proper use are listed too. A timer with id 5 gives "timer 5 -> ", the handler's address
// and its description in brackets.
std::vector<std::string> StandInHost::leftoverRegistrations() const {
    std::vector<std::string> out;
    for (uint16_t module : impl_->dispatcher.modules())
        out.push_back("module " + std::to_string(module) + " -> " + pointerText(impl_->dispatcher.handler(module)));
    // Asks only the connection now in use, so a handler left on the recording one before a switch
    // to TCP is not listed.
    if (auto* h = impl_->connectionHandler()) out.push_back("connection handler -> " + pointerText(h));
    if (auto* h = impl_->inputManager.handler()) out.push_back("input handler -> " + pointerText(h));
    if (auto* s = impl_->visualManager.sink()) out.push_back("pre-render sink -> " + pointerText(s));
    for (const EventSubscription& s : impl_->eventEngine.subscriptions())
        out.push_back("event " + std::to_string(s.eventId) + " type " + std::to_string(s.sourceType) + " id " +
                      std::to_string(s.sourceId) + " -> " + pointerText(s.sink) + " (" + s.description + ")");
    for (const TimerEntry& t : impl_->timerAxis.timers())
        out.push_back("timer " + std::to_string(t.id) + " -> " + pointerText(t.handler) + " (" + t.description + ")");
    // The sockets, the views and the world supply finished lines, which are added unchanged.
    for (const std::string& s : liveUdpSockets()) out.push_back(s);
    for (const std::string& s : views().leftovers()) out.push_back(s);
    for (const std::string& s : impl_->world.leftovers()) out.push_back(s);
    return out;
}

lua_State* StandInHost::luaState() { return impl_->luaEngine.getLuaState(); }
}  // namespace standin
