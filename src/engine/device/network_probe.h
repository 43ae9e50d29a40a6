// Reading the kernel's network state: which interfaces carry a default route,
// and whether they are up with a usable address. Split out for tests.
#pragma once

#include "platform/device.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tr::device::probe {

struct InterfaceState {
    std::string name;
    bool up = false;          // IFF_UP and IFF_RUNNING
    bool loopback = false;    // IFF_LOOPBACK
    bool hasAddress = false;  // an IPv4 address or a non-link-local IPv6 address
};

// Interfaces with an up IPv4 default route, from the text of /proc/net/route.
std::vector<std::string> DefaultRoutesV4(std::string_view procNetRoute);
// Interfaces with an up, non-reject IPv6 default route, from /proc/net/ipv6_route.
std::vector<std::string> DefaultRoutesV6(std::string_view procNetIpv6Route);

// Reachable when a default route leaves through an interface that is up, not
// loopback, and has an address.
NetworkReachability Evaluate(const std::vector<std::string>& defaultRouteInterfaces,
                             const std::vector<InterfaceState>& interfaces);

bool IsCarrierInterface(std::string_view name);

// Reads /proc/net/route, /proc/net/ipv6_route and getifaddrs().
NetworkReachability ProbeSystem();

} // namespace tr::device::probe

namespace tr::device::probe {

// Replaces the probe the monitor runs (tests). {} restores ProbeSystem.
// Takes effect at the monitor's next probe.
void SetProbeFunction(std::function<NetworkReachability()> probe);

} // namespace tr::device::probe
