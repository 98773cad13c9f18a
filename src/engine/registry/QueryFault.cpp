#include "engine/registry/QueryFault.h"

#include "engine/ed2k/Ed2kEngine.h"
#include "engine/ed2k/SearchExpression.h"
#include "engine/kad/KadEngine.h"

QString QueryFault(const SearchQuery& query, const QList<Engine*>& engines) {
    for (Engine* engine : engines) {
        if (dynamic_cast<Ed2kEngine*>(engine) != nullptr ||
            dynamic_cast<KadEngine*>(engine) != nullptr)
            return ed2k::SearchExpression::Parse(query.keyword).fault();
    }
    return {};
}
