#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "engine/search/SearchLimits.h"

struct SearchProgress;

// The count texts both front doors show for a search's progress: made from its typed
// progress, never by the engines.
namespace search_texts {

// Before any rows were taken: each engine's own opening text.
inline QString StartCountText(const QStringList& engineIds) {
    if (engineIds == QStringList{QStringLiteral("magnet")})
        return QCoreApplication::translate("SearchTexts", "共搜到条目：0");
    if (engineIds == QStringList{QStringLiteral("ed2k")})
        return QCoreApplication::translate("SearchTexts", "共收到：0");
    return QCoreApplication::translate("SearchTexts", "共搜到：0");
}

// Whether the Search button's caption cycles while the search runs: for engines that ask many
// hosts at once (the magnet site's pages fill the list as they come).
inline bool CyclesCaption(const QStringList& engineIds) {
    return engineIds != QStringList{QStringLiteral("magnet")};
}

// The caption cycle, one step every 500 ms, and the caption at rest.
inline constexpr int kCaptionSteps = 3;
inline QString Caption(int step) {
    static const char* const captions[kCaptionSteps] = {
        QT_TRANSLATE_NOOP("SearchTexts", "正在搜索."),
        QT_TRANSLATE_NOOP("SearchTexts", "正在搜索.."),
        QT_TRANSLATE_NOOP("SearchTexts", "正在搜索...")};
    return QCoreApplication::translate("SearchTexts", captions[step % kCaptionSteps]);
}
inline QString IdleCaption() {
    return QCoreApplication::translate("SearchTexts", "搜索");
}
inline constexpr int kCaptionStepMs = 500;

using search_limits::FoundText;

// Follows a search's progress for its count text: the count moves on with each batch of rows
// taken (a page, a server's answer, an empty one too), never with a host's answer alone.
class CountTextFollower {
public:
    // True when progress took a batch since the last call; text() is then the new count text.
    bool take(const SearchProgress& progress);
    const QString& text() const { return m_text; }

private:
    int m_batches = 0;
    QString m_text;
};

}  // namespace search_texts
