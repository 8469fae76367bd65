/*
 * Keeps the one current host-service pointer, which each registration replaces.
 */
#include "HostServices.h"

namespace {
IHostServices* g_services = nullptr;
}

void RegisterHostServices(IHostServices* services) { g_services = services; }

IHostServices* RegisteredHostServices() { return g_services; }
