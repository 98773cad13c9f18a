#pragma once

#include <QList>
#include <QString>

#include "engine/search/Engine.h"

// Why the hosts of engines could not read query, for the user; empty when every one can. eD2k
// servers and Kad nodes get the keyword as a search tree and fall silent on one they cannot
// parse (ed2k::SearchExpression::fault); other engines take the keyword as typed. The front
// doors refuse such a search before anything is sent.
QString QueryFault(const SearchQuery& query, const QList<Engine*>& engines);
