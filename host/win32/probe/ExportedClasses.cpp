// The DLL's exported classes used from outside it, as the host and the GUI's
// binding module use them on Windows: objects made and released across the
// DLL boundary (the base library's allocator on both sides), virtual calls
// both ways, and std::string crossing in both directions. Exit code 0 when
// every check holds; each failed check prints its line.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "EventArgs.h"
#include "EventSet.h"
#include "EventValue.h"
#include "ScriptApi.h"

// A host program includes the system's headers and the script functions'
// together: the functions' point is the system's own POINT.
static_assert(std::is_same_v<decltype(GetEntityScreenPosition(nullptr)), POINT>);
static_assert(std::is_same_v<decltype(MapTileToWorld(0, 0, 0)), POINT&>);

namespace {
int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAIL: %s\n", what);
        ++failures;
    }
}

// A subscriber of this program: notes its tag and the event's text, answers as told.
struct Recorder {
    std::string* log;
    const char* tag;
    bool result;
    bool operator()(const EventArgs& args) const {
        *log += tag;
        *log += static_cast<const InfoEventArgs&>(args).getString();
        return result;
    }
};
}  // namespace

int main() {
    {
        const std::string longText(300, 'x');
        EventValue value;
        check(value.setString(longText.c_str()), "a 300-byte text is taken");
        check(value.type() == EventValue::kString && value.length() == 300, "its type and length");
        check(std::strcmp(value.text(), longText.c_str()) == 0, "its text, from the heap copy");

        const std::string inlineText(255, 'y');
        EventValue inlined;
        inlined.setString(inlineText.c_str());
        check(inlined.length() == 255 && std::strcmp(inlined.text(), inlineText.c_str()) == 0,
              "a 255-byte text stays inline");

        EventValue number;
        number.setNumber(1, 2);
        check(number.type() == EventValue::kNumber && number.asNumber() == 0x200000001ull,
              "a 64-bit number, low half first");
    }
    {
        EventSet events;
        std::string log;
        events.addEvent("OnProbe");
        events.subscribeEvent("OnProbe", SubscriberSlot::fromFunctor(Recorder{&log, "u", false}));
        events.subscribeEvent("OnProbe", 5, SubscriberSlot::fromFunctor(Recorder{&log, "5", true}));
        events.subscribeEvent("OnProbe", 1, SubscriberSlot::fromFunctor(Recorder{&log, "1", false}));
        InfoEventArgs args;
        args.setString("!");
        events.fireEvent("OnProbe", args);
        check(log == "1!5!u!", "subscribers run by group, ungrouped last");
        check(args.handled, "one true answer makes the event handled");

        events.setMutedState(true);
        events.fireEvent("OnProbe", args);
        check(log == "1!5!u!", "a muted set fires nothing");
        events.setMutedState(false);

        events.removeEvent("OnProbe");
        check(!events.isEventPresent("OnProbe"), "a removed event is gone");
        events.fireEvent("OnProbe", args);
        check(log == "1!5!u!", "firing a removed event does nothing");
    }
    {
        InfoEventArgs first;
        first.setString("first");
        first.handled = true;
        InfoEventArgs copy(first);
        copy.setString("copy");
        check(first.getString() == "first" && copy.getString() == "copy", "a copy owns its text");
        check(copy.handled, "a copy keeps handled");
        auto* onHeap = new InfoEventArgs();
        onHeap->setString(std::string(1000, 'z'));
        EventArgs* base = onHeap;
        delete base;  // through the exported virtual destructor
    }
    {
        // Without a host the functions answer their neutral points.
        const POINT none = GetEntityScreenPosition(nullptr);
        check(none.x == -1 && none.y == -1, "no entity: (-1, -1)");
        const POINT& world = MapTileToWorld(1, 2, 3);
        check(world.x == 0 && world.y == 0, "no map view: (0, 0)");
    }
    if (failures) return 1;
    std::printf("ok: the exported classes work across the DLL boundary\n");
    return 0;
}
