#include "core/check/CheckRules.h"

#include <array>

namespace korvane {

namespace {

// The names are the list's own, so that a report can be matched with it; the rules that need a
// workbook (objects, formatting, merged cells, hidden rows, formulas) or a reader's judgement
// (codes, choices, units, the history of a table) are listed but not looked for.
constexpr std::array kRules{
    CheckRule{"L1-01", 1, "ファイル形式は機械が直接読み取れるExcelやCSV等となっているか", false},
    CheckRule{"L1-02", 1, "１シート（ファイル）に複数の表が掲載されていないか", true},
    CheckRule{"L1-03", 1, "データが分断されていないか", true},
    CheckRule{"L1-04", 1, "データ本体と無関係な情報がないか", true},
    CheckRule{"L1-05", 1, "すべての列に意味が推測できる項目名が存在するか", true},
    CheckRule{"L1-06", 1, "スペースや改行等で体裁を整えていないか", true},
    CheckRule{"L1-07", 1, "１セル１データとなっているか", false},
    CheckRule{"L1-08", 1, "機種依存文字を使用していないか", true},
    CheckRule{"L1-09", 1, "空白とゼロが明確に区別されているか", true},
    CheckRule{"L1-10", 1, "【Excel】オブジェクトを使用していないか", false},
    CheckRule{"L1-11", 1, "【Excel】書式でデータの違いを表現していないか", false},
    CheckRule{"L1-12", 1, "【Excel】セルの結合をしていないか", false},
    CheckRule{"L1-13", 1, "【Excel】不要な行や列が非表示のまま残されていないか", false},
    CheckRule{"L1-14", 1, "【CSV】１行１データで表現されているか", true},
    CheckRule{"L1-15", 1, "【CSV】文字列にカンマが含まれているフィールドの値はダブルコーテーション（“）で囲んでいるか", true},
    CheckRule{"L2-01", 2, "数値データは数値属性とし、文字列を含まないこと", true},
    CheckRule{"L2-02", 2, "データ内での項目名等の省略をしていないか", true},
    CheckRule{"L2-03", 2, "各列が一意に識別可能な項目名を持っているか", true},
    CheckRule{"L2-04", 2, "選択肢回答が標準化されているか", false},
    CheckRule{"L2-05", 2, "選択肢列と「その他」の詳細記入が分離されているか", false},
    CheckRule{"L2-06", 2, "【Excel】数式を使用している場合は、数値データに修正しているか", false},
    CheckRule{"L3-01", 3, "項目名行から始まり、次行からデータ入力がされているか", true},
    CheckRule{"L3-02", 3, "回答のコード表が別添されているか", false},
    CheckRule{"L3-03", 3, "数値データの同一列内に特殊記号（秘匿等）を使用する場合は、その定義を明記しているか", true},
    CheckRule{"L3-04", 3, "データの単位を記載しているか", false},
    CheckRule{"L3-05", 3, "時間軸の表記が標準化されているか", true},
    CheckRule{"L3-06", 3, "地域コード又は正式な地域名称が表記されているか", false},
    CheckRule{"L3-07", 3, "年によってフォーマットが著しく異なっていないか", false},
    CheckRule{"L3-08", 3, "データの定義や更新履歴が記載されているか", true},
    CheckRule{"L3-09", 3, "データが縦持ち形式になっているか", false},
};

}  // namespace

std::span<const CheckRule> CheckRules() { return kRules; }

const CheckRule* FindCheckRule(std::string_view id) {
    for (const CheckRule& rule : kRules)
        if (rule.id == id) return &rule;
    return nullptr;
}

}  // namespace korvane
