// The message buffers come from the base library's header include\buffer and
// report under its name.
#define CTRL_SOURCE "..\\include\\buffer"
#include "Buffer.h"

#include "HostServices.h"
#include "Log.h"
#include "client/IClientGlobal.h"
#include "morvek/ClientGlobal.h"

void bufferReportFail(uint32_t line) noexcept {
    CTRL_LOG_AT(kLogWarning, CTRL_SOURCE, "buffer.state = fail");
    // One ignore flag for all the buffer code.
    static bool ignore = false;
    ::qen::assertReport(nullptr, CTRL_SOURCE, line, &ignore);
}

bool sendToServer(const void* bytes, uint32_t length) noexcept {
    INetConnection* connection = host::connection();
    if (!connection || !bytes) return false;
    return connection->send(bytes, length, 0);
}
