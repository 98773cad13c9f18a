#pragma once

#include "gui/ResultListModel.h"

// rows appended to the store the list shows, and shown at once: what a search's rows do once
// their turn has come.
inline void AppendRows(ResultListModel& model, const QList<SearchResult>& rows) {
    for (const SearchResult& row : rows) model.store()->append(row);
    model.showRows(model.store()->size());
}
