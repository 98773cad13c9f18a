#include "engine/search/SearchTexts.h"

#include "engine/search/Search.h"

namespace search_texts {

bool CountTextFollower::take(const SearchProgress& progress) {
    if (progress.batches == m_batches) return false;
    m_batches = progress.batches;
    m_text = FoundText(progress.rows, progress.rowsCut);
    return true;
}

}  // namespace search_texts
