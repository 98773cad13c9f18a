// The player's command templates and the filter bar's text on arbitrary input: the first line
// as a template, the rest as a filter.
#include <cstddef>
#include <cstdint>

#include "engine/results/ResultFilter.h"
#include "engine/text/CommandTemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype newline = input.indexOf(u'\n');
    const QString commandTemplate = newline < 0 ? input : input.first(newline);
    const QString filterText = newline < 0 ? QString() : input.sliced(newline + 1);

    // Placeholders expand to what they stand for and nothing else: an empty link and name
    // leave no more characters than the template had.
    qsizetype characters = 0;
    for (const QString& argument : ExpandCommandTemplate(commandTemplate, {}, {}))
        characters += argument.size();
    if (characters > commandTemplate.size()) __builtin_trap();

    const ResultFilter filter = ResultFilter::parse(filterText);
    SearchResult row;
    row.name = filterText;
    row.siteSizeText = filterText;
    // A row never fails a filter for its own name's words alone.
    if (!filter.above && !filter.below && !filter.matches(row)) __builtin_trap();
    return 0;
}
