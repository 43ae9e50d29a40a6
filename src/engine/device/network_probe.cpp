/*
 * Works out reachability from the kernel's routing tables and interface list. ProbeSystem collects
 * the names of interfaces that hold a default route, IPv4 first and then IPv6, and Evaluate
 * matches them against what getifaddrs reports. The parsers and Evaluate work on plain text and
 * values, so they give the same answer for the same input on any machine. Nothing is sent over the
 * network: the result says that a usable route exists, not that a remote host answers.
 */
#include "engine/device/network_probe.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tr::device::probe {
namespace {

// The fields are views into the line, so they must not outlive its text. Runs of blanks give no
// empty fields, which keeps column numbers stable in the padded tables.
std::vector<std::string_view> SplitWhitespace(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

template <typename F>
void ForEachLine(std::string_view text, F f) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        f(text.substr(start, end - start));
        // Skips the newline. A last line without one ends at text.size(), so it is still passed on
        // and the loop then stops.
        start = end + 1;
    }
}

bool ParseHex(std::string_view s, unsigned long& out) {
    // Sixteen hex digits fill a 64-bit value, so longer input is refused before it can overflow.
    // On failure out is left untouched.
    if (s.empty() || s.size() > 16) return false;
    unsigned long v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * 16 + static_cast<unsigned long>(d);
    }
    out = v;
    return true;
}

bool AllZero(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c == '0'; });
}

void AddUnique(std::vector<std::string>& list, std::string_view name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.emplace_back(name);
}

constexpr unsigned long kRouteUp = 0x0001;     // RTF_UP
constexpr unsigned long kRouteReject = 0x0200; // RTF_REJECT

std::string ReadFile(const char* path) {
    std::ifstream in(path);
    // A table that cannot be opened reads as empty text and so gives no routes, as on a system
    // without IPv6.
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<InterfaceState> ReadInterfaces() {
    std::vector<InterfaceState> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        // getifaddrs lists an interface once per address, so entries are merged by name and each
        // flag stays set once seen.
        auto it = std::find_if(out.begin(), out.end(), [&](const InterfaceState& s) { return s.name == a->ifa_name; });
        if (it == out.end()) {
            out.push_back({a->ifa_name, false, false, false});
            it = out.end() - 1;
        }
        it->up = it->up || ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING));
        it->loopback = it->loopback || (a->ifa_flags & IFF_LOOPBACK);
        // An interface may be listed without an address; its flags above still count.
        if (!a->ifa_addr) continue;
        if (a->ifa_addr->sa_family == AF_INET) {
            it->hasAddress = true;
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            // A link-local address is assigned without any network behind it, so it does not make
            // the interface usable.
            if (!IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr)) it->hasAddress = true;
        }
    }
    freeifaddrs(list);
    return out;
}

} // namespace

std::vector<std::string> DefaultRoutesV4(std::string_view text) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
    std::vector<std::string> out;
    ForEachLine(text, [&](std::string_view line) {
        const auto f = SplitWhitespace(line);
        if (f.size() < 8 || f[0] == "Iface") return;
        unsigned long flags = 0;
        // A default route has both destination and mask zero. With flags 0003, bit 0x0001 is set
        // and 0x0200 is clear, so the interface is added.
        if (!AllZero(f[1]) || !AllZero(f[7]) || !ParseHex(f[3], flags)) return;
        if ((flags & kRouteUp) && !(flags & kRouteReject)) AddUnique(out, f[0]);
    });
    return out;
}

std::vector<std::string> DefaultRoutesV6(std::string_view text) {
    // dest plen src splen nexthop metric refcnt use flags device
    std::vector<std::string> out;
    ForEachLine(text, [&](std::string_view line) {
        const auto f = SplitWhitespace(line);
        if (f.size() < 10) return;
        unsigned long flags = 0;
        // The destination must be all 32 hex digits of zero with prefix length 00. Flags 00200200
        // contain 0x0200, so such a reject route is dropped below.
        if (f[0].size() != 32 || !AllZero(f[0]) || !AllZero(f[1]) || !ParseHex(f[8], flags)) return;
        if ((flags & kRouteUp) && !(flags & kRouteReject)) AddUnique(out, f[9]);
    });
    return out;
}

bool IsCarrierInterface(std::string_view name) {
    for (std::string_view prefix : {"wwan", "rmnet", "ppp", "ccmni", "pdp"})
        if (name.substr(0, prefix.size()) == prefix) return true;
    return false;
}

NetworkReachability Evaluate(const std::vector<std::string>& routes, const std::vector<InterfaceState>& interfaces) {
    bool carrier = false;
    for (const auto& route : routes) {
        auto it = std::find_if(interfaces.begin(), interfaces.end(),
                               [&](const InterfaceState& s) { return s.name == route; });
        if (it == interfaces.end() || !it->up || it->loopback || !it->hasAddress) continue;
        // A usable non-carrier interface wins whatever the route order: with wwan0 and eth0 both
        // usable, the loop passes wwan0 and returns on eth0.
        if (!IsCarrierInterface(it->name)) return NetworkReachability::ReachableViaLocalAreaNetwork;
        carrier = true;
    }
    return carrier ? NetworkReachability::ReachableViaCarrierDataNetwork : NetworkReachability::NotReachable;
}

NetworkReachability ProbeSystem() {
    std::vector<std::string> routes = DefaultRoutesV4(ReadFile("/proc/net/route"));
    // An interface with both an IPv4 and an IPv6 default route is listed once.
    for (auto& r : DefaultRoutesV6(ReadFile("/proc/net/ipv6_route"))) AddUnique(routes, r);
    if (routes.empty()) return NetworkReachability::NotReachable;
    return Evaluate(routes, ReadInterfaces());
}

} // namespace tr::device::probe
