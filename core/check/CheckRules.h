// The machine-readability rules of Japanese government data as published (rule list L1-01 to
// L3-09), and which of them a text table can show.
#pragma once

#include <span>
#include <string_view>

namespace korvane {

// One rule of the published list.
struct CheckRule {
    std::string_view id;    // "L1-02"
    int level;              // 1, 2 or 3: the ID's L1, L2, L3
    std::string_view name;  // the rule's name as published (UTF-8)
    bool checked;           // a text table can show it, and the check looks for it
};

// Every rule of the list, in its order.
std::span<const CheckRule> CheckRules();

// The rule with `id`, or nullptr.
const CheckRule* FindCheckRule(std::string_view id);

}  // namespace korvane
