// MoveListPool: the spare move lists of one move generator, and the handle
// through which a list is lent out.
//
// take() lends a list, empty, as a Handle; the list comes back to the pool
// when its handle goes out of scope, on every way out of that scope (an
// exception unwinding a search included), so no caller gives lists back by
// hand. The spare lists form a stack: the list given back last is lent
// next, while it is still in the cache. At most CAPACITY spare lists are
// kept (the space is reserved when the first comes back); lists beyond
// that are freed. A handle can be moved, never copied, and must not outlive
// its pool. One thread only, like the generator that owns it.
#pragma once

#include <new>
#include <utility>
#include <vector>

#include "chess/board/MoveList.hpp"

namespace chess {

class MoveListPool {
public:
    static constexpr int CAPACITY = 200;

    class Handle {
    public:
        Handle(Handle&& o) noexcept : pool(o.pool), list(std::exchange(o.list, nullptr)) {}
        Handle& operator=(Handle&& o) noexcept {
            if (this != &o) {
                release();
                pool = o.pool;
                list = std::exchange(o.list, nullptr);
            }
            return *this;
        }
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle() { release(); }

        MoveList& operator*() const { return *list; }
        MoveList* operator->() const { return list; }
        MoveList* get() const { return list; }

    private:
        friend class MoveListPool;
        Handle(MoveListPool* owner, MoveList* lent) : pool(owner), list(lent) {}
        void release() {
            if (list)
                pool->giveBack(std::exchange(list, nullptr));
        }

        MoveListPool* pool;
        MoveList* list; // null once moved from
    };

    MoveListPool() = default;
    MoveListPool(const MoveListPool&) = delete;
    MoveListPool& operator=(const MoveListPool&) = delete;
    ~MoveListPool() {
        for (MoveList* l : spare)
            delete l;
    }

    Handle take() {
        if (spare.empty())
            return Handle(this, new MoveList());
        MoveList* l = spare.back();
        spare.pop_back();
        return Handle(this, l);
    }

    // The lists waiting to be lent again.
    int spareLists() const { return static_cast<int>(spare.size()); }

private:
    void giveBack(MoveList* l) {
        l->clear();
        if (static_cast<int>(spare.size()) < CAPACITY) {
            // This runs in a handle's destructor, also while an exception
            // unwinds a search: an allocation that failed here would end the
            // program. Without the room the list is simply freed.
            if (spare.capacity() == 0) {
                try {
                    spare.reserve(CAPACITY);
                } catch (const std::bad_alloc&) {
                    delete l;
                    return;
                }
            }
            spare.push_back(l); // within the reserved capacity: never allocates
        } else {
            delete l;
        }
    }

    std::vector<MoveList*> spare;
};

} // namespace chess
