// The stand-in host: implements IClientGlobal and its services from what the
// library expects of them, and records what the library asked, so that tests
// can assert on it. One instance at a time; it installs itself as the client
// global of the base library while it lives.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "client/IClientGlobal.h"

namespace standin {

class MapView;
class EntityClient;
class SoundEngine;
class SkillClient;
class StandInWorld;
class ChatClient;
class GameService;
class AreaClient;

// A decoded EventValue of a call by name.
struct ScriptValue {
    uint8_t type = 0;     // 2 int, 3 number, 4 string
    uint64_t number = 0;  // types 2 and 3
    std::string text;     // type 4, code page 936
};

struct ScriptCall {
    std::string name;
    std::vector<ScriptValue> values;
};

struct StageReport {
    uint32_t flag;
    std::string text;
};

struct SentMessage {
    std::vector<uint8_t> bytes;
    uint32_t flags;
};

struct ConnectRequest {
    std::string address;
    uint16_t port;
};

struct TimerEntry {
    uint32_t id;
    uint32_t intervalMs;
    qen::TimerHandler* handler;
    uint32_t remaining;  // calls left (0xFFFFFFFF endless)
    std::string description;
    uint32_t nextDue;
    uint64_t order = 0;  // arming order: breaks ties between timers due at once
};

struct EventSubscription {
    qen::IEventExecuteSink* sink;
    uint16_t eventId;
    uint8_t sourceType;
    uint32_t sourceId;
    std::string description;
};

struct FiredEvent {
    uint16_t eventId;
    uint8_t sourceType;
    uint32_t sourceId;
    std::vector<uint8_t> data;
};

class StandInHost : public IClientGlobal {
public:
    // clientRoot: the client folder (config.ini, Scp\...). Installs itself.
    explicit StandInHost(const std::string& clientRoot);
    ~StandInHost();
    StandInHost(const StandInHost&) = delete;
    StandInHost& operator=(const StandInHost&) = delete;

    static StandInHost* current();

    // --- IClientGlobal
    qen::IRenderSystem* getRenderSystem() override;
    IEventEngine* getEventEngine() override;
    ISchemeEngine* getSchemeEngine() override;
    qen::TimerAxis* getTimerAxis() override;
    ILuaEngine* getLuaEngine() override;
    IMessageDispatcher* getMessageDispatcher() override;
    IInputManager* getInputManager() override;
    IVisualManager* getVisualManager() override;
    INetConnection* getNetConnection() override;
    INetStatus* getNetStatus() override;
    void refreshNow() override;
    void setNetFilter(void* filter) override;
    void reportClientStage(uint32_t flag, const char* text) override;
    IEntityClient* getEntityClient() override;
    IMapView* getMapView() override;
    ISoundEngine* getSoundEngine() override;
    ITeamClient* GetTeamClient() override;
    ISkillClient* getSkillClient() override;
    // Recorded by the visual manager stand-in (selectedObjects()).
    void setSelectedObject(EntityView* view) override;
    IChatClient* getChatClient() override;
    IGameService* getGameService() override;
    IAreaClient* getAreaClient() override;
    // The manual clock (the base library's tick), moved by the offset a test
    // sets: a host's client time need not be the machine's tick.
    uint32_t getTime() override;
    void setClientTimeOffset(int32_t offsetMs) { clientTimeOffset_ = offsetMs; }

    // --- driving
    // One frame of the host: moves the manual clock forward and fires due
    // timers in due order (SetTimer/KillTimer inside OnTimer are safe), then
    // the world's frame (the hero of an entered game; walks move on the clock).
    void advance(uint32_t ms);
    // Hands bytes to the connection's event handler as received (OnRecv).
    void receive(const std::vector<uint8_t>& bytes);
    // Connection events as the host raises them.
    void raiseConnected();
    void raiseDisconnected(uint32_t reason);
    void raiseError(uint32_t code);
    // Hands every datagram waiting on the live UDP sockets to their handlers
    // (the host does it once per frame).
    void pollNetwork();
    // From now on the connection is real TCP (polled by pollNetwork) instead of
    // the recording one; call it before the library takes the connection.
    void useRealNetwork();
    // Fires a host game event to its subscribers (unsubscribing inside OnExecute is safe).
    void fireHostEvent(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data, uint32_t length);
    void setPing(uint32_t ping);
    void setWindowSize(uint32_t width, uint32_t height);
    // Whether getMapView answers the map view (default) or null, as a host
    // without a scene would.
    void setMapViewPresent(bool present);
    // A map view of the test's own (say one derived from MapView) that
    // getMapView answers from now on; null: the stand-in's again. Not owned.
    void setMapView(IMapView* view);
    // Makes a scheme load fail for this library file name (as if missing).
    void failSchemeLoad(const std::string& fileName);

    // The map view, entity client and sound engine stand-ins: map records,
    // failing loads and their records (cleared by clearRecords).
    MapView& mapView();
    EntityClient& entityClient();
    SoundEngine& soundEngine();
    // The skill client stand-in (cells of skill records; present or not).
    SkillClient& skillClient();
    // The world that the entity client, map view, area client and minimap
    // queries answer from; its chat tips and game-service leaves.
    StandInWorld& world();
    ChatClient& chatClient();
    GameService& gameService();
    AreaClient& areaClient();

    // --- records
    const std::vector<ScriptCall>& scriptCalls() const;
    const std::vector<StageReport>& stageReports() const;
    const std::vector<void*>& netFilters() const;
    const std::vector<SentMessage>& sentMessages() const;
    const std::vector<ConnectRequest>& connectRequests() const;
    const std::vector<std::string>& schemeLoads() const;
    const std::vector<FiredEvent>& firedEvents() const;
    uint32_t refreshCount() const;
    uint32_t disconnectCount() const;
    void clearRecords();

    // --- registrations now held
    IMessageHandler* messageHandler(uint16_t module) const;
    std::vector<uint16_t> registeredModules() const;
    qen::IConnectionEventHandler* connectionHandler() const;
    InputMessageHandler* inputHandler() const;
    IPreRenderSink* preRenderSink() const;
    const std::vector<TimerEntry>& timers() const;
    bool hasTimer(uint32_t id, const qen::TimerHandler* handler) const;
    const std::vector<EventSubscription>& eventSubscriptions() const;

    // Every registration still held, one line each ("module 12 -> 0x..."),
    // empty when the library left nothing behind. The tests' teardown check.
    std::vector<std::string> leftoverRegistrations() const;

    lua_State* luaState();

    struct Impl;

private:
    int32_t clientTimeOffset_ = 0;
    std::unique_ptr<Impl> impl_;
};

}  // namespace standin
