/*
 * Turns a failed thread creation into an empty result, so callers test a value instead of catching
 * exceptions.
 */
#include "chess/search/ThreadStarter.hpp"

#include <cerrno>
#include <new>
#include <system_error>

namespace chess {

ThreadStarter::ThreadStarter() : startFn([](Body body) { return std::thread(std::move(body)); }) {}

std::optional<std::thread> ThreadStarter::start(Body body) const {
    try {
        return startFn(std::move(body));
    } catch (const std::system_error&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt; // no memory for the thread's start: refused as well
    }
}

ThreadStarter ThreadStarter::refusing() {
    return ThreadStarter([](Body) -> std::thread {
        // The error type std::thread itself throws, so start() catches it and returns empty
        // without running body.
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
}

} // namespace chess
