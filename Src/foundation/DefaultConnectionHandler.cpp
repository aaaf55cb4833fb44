#define CTRL_SOURCE "..\\Src\\DefaultConnectionHandler"
#include "DefaultConnectionHandler.h"

DefaultConnectionHandler::~DefaultConnectionHandler() {
    // It is deleted at release while it normally still holds the connection:
    // the connection must not keep calling a deleted handler.
    if (connectionHolder() == static_cast<qen::IConnectionEventHandler*>(this)) setConnectionHandler(nullptr);
}
