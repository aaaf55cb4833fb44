#define CTRL_SOURCE "..\\Src\\GatewayClient"
#include "login/GatewayClient.h"

#include "core/ShellLog.h"

GatewayClient::GatewayClient() { shellLogRecord("GatewayClient created"); }

GatewayClient::~GatewayClient() { shellLogRecord("GatewayClient released"); }
