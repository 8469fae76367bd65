#pragma once
// The record set's criteria language (Filter) and sort texts (Sort).
//
// Criteria: `field op value` joined by AND / OR (any case) with parentheses.
//   ops: = <> < > <= >= LIKE
//   field: a name, or [a name] in brackets
//   value: 'text' ('' for a quote), a number, #date#, 'date', NULL, TRUE / FALSE
//   LIKE: % or * match any run of characters; [x] takes x literally (so [%], [*], [[]).
// Text compares ignoring case. A Null cell satisfies only `= NULL`; `<> NULL` holds for
// every other cell; any other comparison with Null is false.
//
// A text is parsed once into a node array; Matches() walks it without allocating.

#include "Recordset.h"

#include <QString>

#include <vector>

class RecordsetCriteria {
public:
    // Throws EDatabaseError with the position and reason when the text does not read or
    // names a field the record set lacks.
    static std::shared_ptr<const RecordsetCriteria> Parse(const QString& text, const _Recordset& schema);

    bool Matches(const _Recordset& rs, int rowId) const;

    struct Node {
        enum Kind { And, Or, Compare, Like, IsNull, NotNull, False } kind = False;
        int left = -1, right = -1;  // And / Or: child nodes
        int col = -1;
        enum Op { Eq, Ne, Lt, Gt, Le, Ge } op = Eq;
        CellKind cellKind = CellKind::Text;
        qint64 i = 0;          // integer, boolean, currency units
        double d = 0;          // double, decimal, date
        bool integral = false; // i holds the literal exactly (integer columns)
        QString s;             // text literal
        int pattern = -1;      // Like: index into m_patterns
    };

    // LIKE matching on its own (exposed for tests and benchmarks): pattern in the
    // criteria syntax, both sides ignoring case. Throws EDatabaseError on a bad pattern.
    static bool LikeMatch(const QString& text, const QString& pattern);

private:
    friend class CriteriaParser;
    bool eval(const _Recordset& rs, int rowId, int node) const;
    std::vector<Node> m_nodes;
    std::vector<std::vector<int>> m_patterns; // folded code units; -1 = any run
    int m_root = -1;
    mutable QString m_scratch; // text of a non-text cell under LIKE (capacity reused)
};

// "field [ASC|DESC], ..." -> (column, descending). Throws EDatabaseError.
std::vector<std::pair<int, bool>> ParseSortText(const QString& text, const _Recordset& schema);

// Stable sort of row ids by the keys; keys are extracted once per row.
void SortRowIds(const _Recordset& rs, std::vector<int>& rowIds, const std::vector<std::pair<int, bool>>& keys);
