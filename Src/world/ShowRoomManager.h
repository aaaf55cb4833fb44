// The registry of show rooms: objects of the client's other modules that are
// updated and rendered once per frame while they are registered. The list is
// process-wide (one registry for every module) and does not own its entries.
#pragma once
#include <vector>
#include "Export.h"
#include "ModuleAlloc.h"

class IShowRoom {
public:
    virtual void update() = 0;
    virtual void render() = 0;

protected:
    ~IShowRoom() = default;
};

class CTRL_API ShowRoomManager : public ModuleAlloc {
public:
    // The one instance, made at the first call.
    static ShowRoomManager& Instance();

    ~ShowRoomManager();
    // Copies hold the same entries.
    ShowRoomManager(const ShowRoomManager& other);
    ShowRoomManager& operator=(const ShowRoomManager& other);

    // Appends; the same show room may be added more than once.
    void add(IShowRoom* room);
    // Takes away every entry of this show room.
    void remove(IShowRoom* room);
    // Each entry's update (then render), in the order of addition.
    void update();
    void render();

    // Forgets every entry and frees the list (the unload of the library).
    void clear() noexcept;

protected:
    ShowRoomManager();

private:
    std::vector<IShowRoom*, ModuleAllocator<IShowRoom*>> rooms_;
};

CTRL_API ShowRoomManager* getShowRoomManager();

// Empties the process's show-room list (an unload of the library).
void forgetShowRooms() noexcept;
