#include "sorting/sorting_plan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace kestrune {
namespace {

// How many rows go by between two ticks.
constexpr std::size_t kTickRows = 8192;

// Row numbers in the tables below: a plan holds fewer than four billion rows.
using RowNumber = std::uint32_t;
constexpr RowNumber kNoRow = static_cast<RowNumber>(-1);

// Keys kept end to end in blocks that never move, so that views into them
// stay valid: a million keys cost their bytes, not a string and an
// allocation each.
class KeyStore {
 public:
  std::string_view keep(std::string_view key) {
    if (key.size() > room_) {
      const std::size_t size = std::max(kBlock, key.size());
      blocks_.push_back(std::make_unique<char[]>(size));
      next_ = blocks_.back().get();
      room_ = size;
    }
    if (!key.empty()) std::memcpy(next_, key.data(), key.size());
    const std::string_view kept(next_, key.size());
    next_ += key.size();
    room_ -= key.size();
    return kept;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t room_ = 0;
};

// The first row of each key: an open-addressed table of row numbers, four
// bytes a slot, where a map would hold an entry a row.
class FirstRows {
 public:
  FirstRows(const std::vector<std::string_view>& keys, std::size_t rows) : keys_(keys) {
    std::size_t size = 16;
    while (size < 2 * rows) size *= 2;
    slots_.assign(size, kNoRow);
  }
  // The first row noted with the key of `row`; `row` itself, now noted, when
  // there was none.
  RowNumber first(RowNumber row) {
    const std::string_view key = keys_[row];
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::hash<std::string_view>{}(key)&mask;; i = (i + 1) & mask) {
      if (slots_[i] == kNoRow) return slots_[i] = row;
      if (keys_[slots_[i]] == key) return slots_[i];
    }
  }

 private:
  const std::vector<std::string_view>& keys_;
  std::vector<RowNumber> slots_;
};

// Groups the rows that can be placed by key; every set of two or more rows
// with one key becomes a group, when `distinct` is given only if its members
// differ in it. Groups are numbered in list order of their first row, their
// rows in list order. The rows of one key are chained from the first, so that
// a list of a million rows costs a few bytes a row and no list per key.
template <typename Distinct>
void group_rows(SortingPlan& plan, std::optional<std::size_t> RowPlan::*member,
                const std::vector<std::string_view>& keys, Distinct distinct, const Tick& tick) {
  const std::size_t n = plan.rows.size();
  FirstRows first(keys, n);
  std::vector<RowNumber> next(n, kNoRow), last(n, kNoRow);
  std::vector<bool> heads(n, false);
  for (std::size_t r = 0; r < n; ++r) {
    if (tick && r > 0 && r % kTickRows == 0) tick();
    if (plan.rows[r].failure()) continue;
    const auto row = static_cast<RowNumber>(r);
    const RowNumber head = first.first(row);
    if (head == row) {
      heads[r] = true;
      last[r] = row;
    } else {
      next[last[head]] = row;
      last[head] = row;
    }
  }
  std::vector<std::size_t> rows;
  for (std::size_t h = 0; h < n; ++h) {
    if (tick && h > 0 && h % kTickRows == 0) tick();
    if (!heads[h] || next[h] == kNoRow) continue;
    rows.clear();
    for (std::size_t r = h; r != kNoRow; r = next[r]) rows.push_back(r);
    if constexpr (!std::is_same_v<Distinct, std::nullptr_t>) {
      std::unordered_set<std::string_view> values;
      for (const std::size_t r : rows) values.insert(distinct(r));
      if (values.size() < 2) continue;
    }
    for (const std::size_t r : rows) plan.rows[r].*member = plan.groups.size();
    plan.groups.push_back(rows);
  }
}

// What the summary counts of a row's target already there and its source
// put aside.
void count_existing(PlanSummary& s, const SortingPlan& plan, std::size_t r) {
  const RowPlan& row = plan.rows[r];
  if (row.target_exists) {
    s.identical += row.existing == Existing::Identical;
    s.same_audio += row.existing == Existing::SameAudio;
    s.different += row.existing == Existing::Different;
  }
  s.to_put_aside += plan.goes_aside(r);
  s.duplicates += row.same_recording_as.has_value();
}

}  // namespace

bool SortingPlan::clash(std::size_t row) const {
  const RowPlan& r = rows[row];
  // A case group counts here or in warning(), not in both. NameCase::Unknown falls on the warning
  // side.
  return r.same_group || (r.case_group && name_case == NameCase::Insensitive);
}

bool SortingPlan::warning(std::size_t row) const {
  const RowPlan& r = rows[row];
  return (r.case_group && name_case != NameCase::Insensitive) || r.form_group || r.name_shortened ||
         !r.rare().windows_changes.empty() || !r.rare().folders.case_alike.empty() ||
         !r.rare().folders.form_alike.empty() || !r.rare().folders.outside.empty() || r.kept_name ||
         r.audio != AudioFound::Yes;
}

bool SortingPlan::needs_attention(std::size_t row) const {
  return rows[row].failure() || rows[row].target_exists || clash(row) || warning(row) ||
         rows[row].same_recording_as;
}

bool SortingPlan::goes_aside(std::size_t row) const {
  const RowPlan& r = rows[row];
  return !r.rare().aside_path.empty() && !r.aside_taken && !r.will_place && !r.failure();
}

bool SortingPlan::clash_settled(std::size_t row) const {
  if (!clash(row)) return false;
  if (goes_aside(row)) return true;
  if (!rows[row].will_place) return false;
  const RowPlan& r = rows[row];
  for (const auto group :
       {r.same_group, name_case == NameCase::Insensitive ? r.case_group : std::nullopt}) {
    if (!group) continue;
    for (const std::size_t other : groups[*group]) {
      if (other != row && !goes_aside(other)) return false;
    }
  }
  return true;
}

std::optional<std::size_t> SortingPlan::partner(std::optional<std::size_t> group,
                                                std::size_t row) const {
  if (!group) return std::nullopt;
  // In a group of rows 3, 7 and 9, row 3 gets 7, while 7 and 9 get 3.
  for (const std::size_t other : groups[*group]) {
    if (other != row) return other;
  }
  return std::nullopt;
}

NoteSeverity severity(NoteKind kind) {
  switch (kind) {
    case NoteKind::SourceUnreadable:
    case NoteKind::EmptyName:
    case NoteKind::LevelBlocked:
    case NoteKind::Unwritable:
      return NoteSeverity::Failure;
    case NoteKind::SameTarget:
    case NoteKind::CaseClash:
      return NoteSeverity::Clash;
    case NoteKind::TargetExists:
    case NoteKind::PutAside:
    case NoteKind::AsideTaken:
      return NoteSeverity::NotPlaced;
    case NoteKind::SameRecording:
      return NoteSeverity::Warning;
    case NoteKind::CaseAlike:
    case NoteKind::FormAlike:
    case NoteKind::NameShortened:
    case NoteKind::WindowsName:
    case NoteKind::FolderCaseThere:
    case NoteKind::FolderFormThere:
    case NoteKind::LeadsOutside:
    case NoteKind::KeptName:
    case NoteKind::NotAudio:
    case NoteKind::CompanionFailed:
      return NoteSeverity::Warning;
    case NoteKind::Fallback:
    case NoteKind::FolderUsed:
    case NoteKind::CompanionGoes:
    case NoteKind::CompanionThere:
    case NoteKind::CompanionsSeveral:
    case NoteKind::CompanionsNotAll:
    case NoteKind::CompanionsMusicLeft:
    case NoteKind::FolderPruned:
      break;
  }
  return NoteSeverity::Info;
}

std::vector<PlanNote> notes_of(const SortingPlan& plan, std::size_t row) {
  const RowPlan& r = plan.rows[row];
  const RowPlan::Rare& rare = r.rare();
  // The first other row of a group whose target differs from this row's in
  // the way the group is about.
  const auto other = [&](std::optional<std::size_t> group, auto key) -> std::optional<std::size_t> {
    const auto mine = key(r.relative_target());
    for (const std::size_t o : plan.groups[*group]) {
      if (key(plan.rows[o].relative_target()) != mine) return o;
    }
    return std::nullopt;
  };
  const auto bytes = [](std::string_view t) { return t; };
  std::vector<PlanNote> notes;
  const auto add = [&](NoteKind kind, std::optional<std::size_t> other_row = std::nullopt,
                       std::string text = {}, std::string detail = {}) {
    notes.push_back({kind, other_row, std::move(text), std::move(detail)});
  };
  if (r.source_unreadable) add(NoteKind::SourceUnreadable);
  if (r.empty_name) add(NoteKind::EmptyName);
  if (r.level_blocked) add(NoteKind::LevelBlocked, std::nullopt, rare.blocked_path);
  if (r.destination_unwritable) add(NoteKind::Unwritable, std::nullopt, plan.unwritable);
  // Where the source goes instead of its target comes first: it is what
  // becomes of the file (its target holds the same recording, or will once
  // the row that takes it first is placed).
  if (!rare.aside_path.empty() && !r.will_place) {
    add(r.aside_taken ? NoteKind::AsideTaken : NoteKind::PutAside, std::nullopt, rare.aside_path);
    notes.back().existing = r.existing;
  }
  // The row placed where the others of its clash go aside has no clash left.
  const bool settled = r.will_place && plan.clash_settled(row);
  if (r.same_group && !settled) add(NoteKind::SameTarget, plan.partner(r.same_group, row));
  const bool ignore_case = plan.name_case == NameCase::Insensitive;
  if (r.case_group && ignore_case && !settled) {
    add(NoteKind::CaseClash, other(r.case_group, bytes));
  }
  if (r.target_exists) {
    add(NoteKind::TargetExists);
    notes.back().existing = r.existing;
  }
  // Of the warnings, those about the file itself first.
  if (r.audio != AudioFound::Yes) add(NoteKind::NotAudio);
  if (r.kept_name) add(NoteKind::KeptName);
  if (r.case_group && !ignore_case) {
    add(NoteKind::CaseAlike, other(r.case_group, bytes));
  }
  if (r.form_group) {
    add(NoteKind::FormAlike, other(r.form_group, [](std::string_view t) { return case_key(t); }));
  }
  if (r.name_shortened) add(NoteKind::NameShortened);
  for (const NameChange& c : rare.windows_changes) {
    add(NoteKind::WindowsName, std::nullopt, c.from, c.to);
  }
  for (const std::string& f : rare.folders.case_alike) {
    add(NoteKind::FolderCaseThere, std::nullopt, f);
  }
  for (const std::string& f : rare.folders.form_alike) {
    add(NoteKind::FolderFormThere, std::nullopt, f);
  }
  if (!rare.folders.outside.empty()) {
    add(NoteKind::LeadsOutside, std::nullopt, rare.folders.outside, rare.folders.outside_target);
  }
  if (r.same_recording_as) {
    add(NoteKind::SameRecording, r.same_recording_as,
        plan.rows[*r.same_recording_as].rare().listed_as);
  }
  if (!rare.fallbacks.empty()) {
    std::string names;
    for (const char* f : rare.fallbacks) names += (names.empty() ? "" : ", ") + std::string(f);
    add(NoteKind::Fallback, std::nullopt, std::move(names));
  }
  for (const std::string& f : rare.folders.used) {
    add(NoteKind::FolderUsed, std::nullopt, f);
  }
  notes.insert(notes.end(), rare.after.begin(), rare.after.end());
  return notes;
}

void find_clashes(SortingPlan& plan, const Tick& tick) {
  plan.groups.clear();
  for (RowPlan& row : plan.rows) row.same_group = row.case_group = row.form_group = std::nullopt;
  const std::size_t n = plan.rows.size();
  // A key the same as the one before it (most names are ASCII: the form key
  // is then the case key) is kept once.
  KeyStore store;
  std::vector<std::string_view> targets(n), case_views(n), form_views(n);
  for (std::size_t r = 0; r < n; ++r) {
    if (tick && r > 0 && r % kTickRows == 0) tick();
    targets[r] = plan.rows[r].relative_target();
    const std::string case_k = case_key(targets[r]);
    case_views[r] = case_k == targets[r] ? targets[r] : store.keep(case_k);
    const std::string form_k = form_and_case_key(targets[r]);
    form_views[r] = form_k == case_k ? case_views[r] : store.keep(form_k);
  }
  group_rows(plan, &RowPlan::same_group, targets, nullptr, tick);
  group_rows(
      plan, &RowPlan::case_group, case_views, [&](std::size_t r) { return targets[r]; }, tick);
  group_rows(
      plan, &RowPlan::form_group, form_views, [&](std::size_t r) { return case_views[r]; }, tick);

  // In list order, the first row to reach a free target takes it; where the
  // destination ignores case, names alike in case are one target.
  const bool ignore_case = plan.name_case == NameCase::Insensitive;
  FirstRows taken(ignore_case ? case_views : targets, n);
  for (std::size_t r = 0; r < n; ++r) {
    if (tick && r > 0 && r % kTickRows == 0) tick();
    RowPlan& row = plan.rows[r];
    const auto at = static_cast<RowNumber>(r);
    row.will_place = !row.failure() && !row.target_exists && taken.first(at) == at;
  }
  mark_recordings(plan);
}

void mark_recordings(SortingPlan& plan) {
  std::unordered_map<std::size_t, std::size_t> first;  // group -> its first row
  for (std::size_t r = 0; r < plan.rows.size(); ++r) {
    RowPlan& row = plan.rows[r];
    row.same_recording_as = std::nullopt;
    if (!row.recording) continue;
    const auto [it, added] = first.emplace(*row.recording, r);
    if (!added) row.same_recording_as = it->second;
  }
}

PlanSummary summarize(const SortingPlan& plan) {
  PlanSummary s;
  s.rows = plan.rows.size();
  for (std::size_t r = 0; r < plan.rows.size(); ++r) {
    const RowPlan& row = plan.rows[r];
    if (row.failure()) {
      ++s.failures;
    } else if (plan.clash(r) && !plan.clash_settled(r)) {
      ++s.clashes;
      if (row.will_place) ++s.clashes_placed;
    } else if (row.target_exists) {
      ++s.already_there;
    }
    if (row.will_place) {
      ++s.to_place;
      ++(row.copy ? s.to_copy : s.to_move);
    }
    if (plan.warning(r)) ++s.warnings;
    if (!row.rare().fallbacks.empty()) ++s.fallbacks;
    count_existing(s, plan, r);
    for (const PlanNote& n : row.rare().after) {
      s.companions += n.kind == NoteKind::CompanionGoes;
      s.pruned += n.kind == NoteKind::FolderPruned;
    }
  }
  return s;
}

void RunSummary::add(const PlaceResult& r) {
  switch (r.outcome) {
    case PlaceOutcome::Placed:
      ++placed;
      placed_with_warnings += r.placed_with_warning();
      break;
    case PlaceOutcome::TargetExists:
      ++target_existed;
      identical += r.existing == Existing::Identical;
      same_audio += r.existing == Existing::SameAudio;
      different += r.existing == Existing::Different;
      put_aside += r.aside.state == AsideState::Moved;
      not_put_aside += r.aside.state == AsideState::Taken || r.aside.state == AsideState::Failed;
      break;
    case PlaceOutcome::Failed:
      ++failed;
      break;
  }
}

void RunSummary::add(const std::vector<PlanNote>& after) {
  for (const PlanNote& n : after) {
    switch (n.kind) {
      case NoteKind::CompanionGoes:
        ++companions_placed;
        break;
      case NoteKind::CompanionThere:
      case NoteKind::CompanionFailed:
      case NoteKind::CompanionsSeveral:
      case NoteKind::CompanionsNotAll:
      case NoteKind::CompanionsMusicLeft:
        ++companions_stayed;
        break;
      case NoteKind::FolderPruned:
        ++pruned;
        break;
      default:
        break;
    }
  }
}

}  // namespace kestrune
