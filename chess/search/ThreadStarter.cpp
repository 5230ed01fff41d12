#include "chess/search/ThreadStarter.hpp"

#include <cerrno>
#include <system_error>

namespace chess {

ThreadStarter::ThreadStarter() : startFn([](Body body) { return std::thread(std::move(body)); }) {}

std::optional<std::thread> ThreadStarter::start(Body body) const {
    try {
        return startFn(std::move(body));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

ThreadStarter ThreadStarter::refusing() {
    return ThreadStarter([](Body) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
}

} // namespace chess
