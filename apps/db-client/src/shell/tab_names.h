/*
 * Maps each workspace tab to its bar label and accessibility id, and maps ids back to tabs. kTabs
 * fixes the bar order, and the reverse lookup scans it, so a tab left out of kTabs could never be
 * found by its id.
 */
#pragma once
// The workspace tabs in bar order, with their labels and accessibility ids.
#include <array>
#include <optional>
#include <string_view>

#include "session/session.h"

namespace dbc {

inline constexpr std::array<ResultsTab, 3> kTabs = {ResultsTab::Query, ResultsTab::Data, ResultsTab::Structure};

constexpr std::string_view tab_label(ResultsTab tab) {
    switch (tab) {
        case ResultsTab::Query: return "Query";
        case ResultsTab::Data: return "Data";
        case ResultsTab::Structure: return "Structure";
    }
    return "Query";
}

constexpr std::string_view tab_access_id(ResultsTab tab) {
    switch (tab) {
        case ResultsTab::Query: return "db.tab:query";
        case ResultsTab::Data: return "db.tab:data";
        case ResultsTab::Structure: return "db.tab:structure";
    }
    return "db.tab:query";
}

// The match is exact and case-sensitive; any id other than the three listed yields nullopt.
constexpr std::optional<ResultsTab> tab_from_access_id(std::string_view id) {
    for (ResultsTab tab : kTabs)
        if (tab_access_id(tab) == id) return tab;
    return std::nullopt;
}

}  // namespace dbc
