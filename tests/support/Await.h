#pragma once

#include <QEventLoop>
#include <optional>
#include <tuple>
#include <type_traits>

// Calls start with a callback and spins the event loop until the callback has been called, for
// asynchronous calls in tests. Returns what the callback got: the value, or a tuple of them.
template <typename... Values, typename Start>
auto Await(Start start) {
    std::optional<std::tuple<std::decay_t<Values>...>> got;
    QEventLoop loop;
    start([&got, &loop](const std::decay_t<Values>&... values) {
        got.emplace(values...);
        loop.quit();
    });
    if (!got) loop.exec();
    if constexpr (sizeof...(Values) == 1)
        return std::get<0>(std::move(*got));
    else
        return std::move(*got);
}
