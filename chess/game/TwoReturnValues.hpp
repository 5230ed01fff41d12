// TwoReturnValues: a pair of results of possibly different types, for
// operations that return two things (ComputerPlayer::searchPosition returns
// a move and its principal variation text).
#pragma once

#include <utility>

namespace chess {

template <typename T1, typename T2>
struct TwoReturnValues {
    T1 first;
    T2 second;

    TwoReturnValues() = default;
    TwoReturnValues(T1 first_, T2 second_) : first(std::move(first_)), second(std::move(second_)) {}
};

} // namespace chess
