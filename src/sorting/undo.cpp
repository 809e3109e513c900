#include "sorting/undo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/file_lock.h"
#include "platform/file_ops.h"
#include "platform/file_system.h"
#include "platform/identity.h"
#include "platform/paths.h"

namespace kestrune {
namespace {

// What stands at a path, not following a link.
struct Look {
  bool exists = false;
  bool regular = false;
  bool is_link = false;
  // Stays empty when the path is no link or the link cannot be read.
  std::string link_text;
  // Of the link itself when the path is one; followed_stamp gives that of the file behind it.
  FileStamp stamp;
};

Look look(const std::string& path) {
  Look l;
  const auto st = link_status(path);
  if (!st) return l;
  l.exists = true;
  l.regular = S_ISREG(st->st_mode);
  l.is_link = S_ISLNK(st->st_mode);
  l.stamp = FileStamp::of(*st);
  if (l.is_link) {
    if (auto text = read_link(path, static_cast<std::size_t>(st->st_size))) {
      l.link_text = std::move(*text);
    }
  }
  return l;
}

// A regular file is there (following a link): what a copy can be made from.
bool file_there(const std::string& path) { return is_regular_file(path); }

// Where a link with this text, made at `at`, leads.
std::string link_destination(const std::string& at, const std::string& text) {
  if (!text.empty() && text[0] == kSeparator) return text;
  return std::string(folder_of(at)) + text;
}

// How files are told apart where a path lies: by inode number, size and
// time where the file system keeps inode numbers; elsewhere (where they
// change when the disk is mounted again) by size and the hash of the
// contents the journal recorded, or, in a journal without one, size and
// time at that file system's granularity.
struct Identity {
  std::string path;
  bool inodes_stable;
  long long granularity_ns;
  explicit Identity(const std::string& p)
      : path(p), inodes_stable(inode_numbers_stable(p)), granularity_ns(mtime_granularity_ns(p)) {}
  // The file now at `path` (whose stat is `now`) is the recorded one.
  bool same(const FileStamp& now, const FileStamp& recorded) const {
    if (inodes_stable || !recorded.hash.known()) {
      return now.same_file(recorded, inodes_stable, granularity_ns);
    }
    // Some of these keep times of their own (fusefat sets them itself): the
    // size and the contents tell.
    return now.known && recorded.known && now.size == recorded.size &&
           hash_file(path, recorded.hash.kind) == recorded.hash;
  }
};

// Whether the file at the target is the one this entry's transfer put there,
// by proof: its outcome or its linked step (the same file since), the inode
// of the copy it made or of the file it renamed (where inode numbers are
// kept), or the placeholder it reserved the name with, since replaced by a
// file of the size it placed. Identical bytes alone prove nothing: another
// file of the same song may stand there.
bool target_is_ours(const JournalEntry& e, const Look& t) {
  if (!t.exists || !t.regular) return false;
  const Identity id(e.target);
  if (e.state == JournalEntry::State::Done) return id.same(t.stamp, e.placed);
  if (e.linked.known) return id.same(t.stamp, e.linked);
  if (id.inodes_stable && e.copied.known && t.stamp.inode == e.copied.inode &&
      t.stamp.size == e.copied.size) {
    return true;
  }
  if (e.reserved.known && t.stamp.size != 0) {
    // The name was ours from the moment the placeholder was made: what
    // stands there now is the copy renamed over it when it holds the copy's
    // bytes (by the hash taken as they passed: some file systems set a
    // renamed file's time themselves), or the source renamed over it when
    // that has left its place with its size.
    if (e.copied.known && e.copied.hash.known()) return id.same(t.stamp, e.copied);
    if (e.copied.known) return t.stamp.same_contents_stamp(e.copied, id.granularity_ns);
    if (e.kind == EntryKind::Move && !path_exists(e.source) && t.stamp.size == e.before.size) {
      return true;
    }
  }
  const bool renamed = e.kind == EntryKind::Move && !e.copied.known;
  return renamed && id.inodes_stable && id.same(t.stamp, e.before);
}

// The transfer an action is: its kind in the undo's journal and its two paths.
struct Step {
  UndoAction action = UndoAction::None;
  std::string source, target;
  std::optional<std::string> link;
  // RemoveCopy: the original as it was found to hold the copy's bytes.
  FileStamp original;
};

struct Decision {
  Step step;
  UndoOutcome outcome = UndoOutcome::NothingToDo;  // when there is no step
  UndoReason why = UndoReason::None;
  std::string reason, path;
};

Decision nothing(std::string reason, std::string path) {
  return {{}, UndoOutcome::NothingToDo, UndoReason::None, std::move(reason), std::move(path)};
}
Decision kept(UndoReason why, std::string reason, std::string path) {
  return {{}, UndoOutcome::NotUndone, why, std::move(reason), std::move(path)};
}
Decision step(UndoAction action, std::string source, std::string target,
              std::optional<std::string> link = std::nullopt) {
  return {{action, std::move(source), std::move(target), std::move(link), {}},
          UndoOutcome::Undone,
          UndoReason::None,
          {},
          {}};
}

// A copy goes only while another copy is certain: the original is there and
// holds the same bytes.
Decision remove_copy_if_original(const std::string& original, const std::string& copy) {
  if (!path_exists(original)) {
    return kept(UndoReason::OriginalGone, "kept: its original is gone", original);
  }
  if (!same_contents(original, copy)) {
    return kept(UndoReason::OriginalChanged, "kept: its original and this copy differ", original);
  }
  Decision d = step(UndoAction::RemoveCopy, original, copy);
  if (const auto st = file_status(original)) d.step.original = FileStamp::of(*st);
  return d;
}

Decision decide_copy(const JournalEntry& e) {
  const Look t = look(e.target);
  if (!target_is_ours(e, t)) {
    if (e.state != JournalEntry::State::Done)
      return nothing("the copy had not been made", e.target);
    if (t.exists) return kept(UndoReason::Changed, "changed since the run, kept", e.target);
    return nothing("the copy is no longer there", e.target);
  }
  return remove_copy_if_original(e.source, e.target);
}

Decision decide_move(const JournalEntry& e) {
  const Look t = look(e.target);
  const Look s = look(e.source);
  const bool done = e.state == JournalEntry::State::Done;
  if (done && e.source_kept) {
    // The source changed while it was copied and stayed: the file at the
    // target is a copy of its earlier version.
    if (!target_is_ours(e, t)) return nothing("the copy is no longer there", e.target);
    return remove_copy_if_original(e.source, e.target);
  }
  if (target_is_ours(e, t)) {
    if (e.kind == EntryKind::MoveLink) {
      if (s.is_link && s.link_text == *e.link) return remove_copy_if_original(e.source, e.target);
      if (s.exists) {
        return kept(UndoReason::PlaceTaken,
                    "its old place is taken by another file; kept at " + e.target, e.source);
      }
      // The link comes back only where its file still holds these bytes.
      const std::string pointed = link_destination(e.source, *e.link);
      const Decision d = remove_copy_if_original(pointed, e.target);
      if (d.step.action == UndoAction::None) return d;
      return step(UndoAction::Relink, e.target, e.source, e.link);
    }
    if (!s.exists) return step(UndoAction::MoveBack, e.target, e.source);
    // The file is whole in both places (a cut-off move by copying, or put
    // back by hand): the copy at the target is the extra one.
    if (s.regular && same_contents(e.source, e.target)) {
      Decision d = step(UndoAction::RemoveCopy, e.source, e.target);
      d.step.original = s.stamp;
      return d;
    }
    return kept(UndoReason::PlaceTaken,
                "its old place is taken by another file; kept at " + e.target, e.source);
  }
  if (!done) {
    if (s.exists) return nothing("the file had not been moved", e.source);
    if (t.exists) {
      return kept(UndoReason::NotKnown, "the file at the target is not known as the one moved",
                  e.target);
    }
    return kept(UndoReason::Gone, "no longer at its source", e.source);
  }
  if (t.exists) return kept(UndoReason::Changed, "changed since the run, kept", e.target);
  if (e.kind == EntryKind::MoveLink && s.is_link && s.link_text == *e.link) {
    return nothing("already back at its source", e.source);
  }
  if (e.kind == EntryKind::Move && s.regular &&
      s.stamp.same_contents_stamp(e.placed, Identity(e.source).granularity_ns)) {
    return nothing("already back at its source", e.source);
  }
  return kept(UndoReason::Gone, "no longer at the target", e.target);
}

// An undo removed the copy at target of source: undone, the copy is made again.
Decision decide_remove(const JournalEntry& e) {
  const Look t = look(e.target);
  if (e.state != JournalEntry::State::Done && t.exists) {
    return nothing("the copy had not been removed", e.target);
  }
  if (t.exists) {
    return same_contents(e.source, e.target)
               ? nothing("already there again", e.target)
               : kept(UndoReason::PlaceTaken, "the name is taken again", e.target);
  }
  if (!file_there(e.source)) return kept(UndoReason::Gone, "the original is gone", e.source);
  return step(UndoAction::CopyAgain, e.source, e.target);
}

// An undo made a link at target and removed the copy at source: undone, the
// link's file is placed as a copy again and the link goes.
Decision decide_relink(const JournalEntry& e) {
  const Look t = look(e.target);
  if (t.is_link && t.link_text == *e.link) {
    if (!path_exists(e.source)) return step(UndoAction::MoveLinkAgain, e.target, e.source, e.link);
    if (e.state != JournalEntry::State::Done) {
      return kept(UndoReason::NotKnown,
                  "interrupted between making the link and removing the copy; both kept", e.target);
    }
    return kept(UndoReason::PlaceTaken, "the name is taken again", e.source);
  }
  if (e.state != JournalEntry::State::Done) return nothing("the link had not been made", e.target);
  if (path_exists(e.source)) return nothing("already placed again", e.source);
  return kept(UndoReason::Gone, "the link is no longer there", e.target);
}

Decision decide(const JournalEntry& e) {
  switch (e.kind) {
    case EntryKind::Copy:
      return decide_copy(e);
    case EntryKind::Move:
    case EntryKind::MoveLink:
      return decide_move(e);
    case EntryKind::Remove:
      return decide_remove(e);
    case EntryKind::Relink:
      return decide_relink(e);
  }
  return nothing({}, {});
}

// The undo's journal and what it makes: folders before they are made, each
// transfer with its steps.
class UndoWriter {
 public:
  explicit UndoWriter(JournalWriter& writer) : writer_(writer) {}
  JournalWriter& journal() { return writer_; }

  // Creates the missing folders above path, outermost first, each named in
  // the journal before it is made; the ones made are listed in `made`.
  bool make_parents(const std::string& path, std::vector<std::string>& made, std::string& why) {
    const std::string folder(folder_of(path));
    for (std::size_t pos = 1; pos < folder.size(); ++pos) {
      if (folder[pos] != kSeparator) continue;
      const std::string part = folder.substr(0, pos);
      if (is_directory(part)) continue;
      if (!path_exists(part) && !writer_.folder(part)) {
        why = "the undo journal cannot be written: " + writer_.error();
        return false;
      }
      if (const int err = create_directory(part); err == 0) {
        made.push_back(part);
        test_step("folder");
      } else if (err != EEXIST || !is_directory(part)) {
        // errno: the folder's own error, or why it could not be looked at.
        why = std::string("cannot create the folder ") + part + ": " + std::strerror(errno);
        return false;
      }
    }
    return true;
  }

  // A folder and its missing parents, each named in the journal before it is made.
  bool make_folder(const std::string& folder, std::vector<std::string>& made, std::string& why) {
    return make_parents(with_trailing_separator(folder) + ".", made, why);
  }

 private:
  JournalWriter& writer_;
};

void set_outcome(UndoItem& item, UndoOutcome o, UndoReason why, std::string reason,
                 std::string path) {
  item.outcome = o;
  item.why = why;
  item.reason = std::move(reason);
  item.path = std::move(path);
}

void set_failed(UndoItem& item, std::string reason, std::string path) {
  set_outcome(item, UndoOutcome::Failed, UndoReason::Error, std::move(reason), std::move(path));
}

void journal_refused(UndoItem& item, const JournalWriter& writer) {
  set_failed(item, "the undo journal cannot be written: " + writer.error(), writer.path());
}

// Removes the copy (target) of an original (source) that stays.
void remove_copy(const Step& st, JournalWriter& writer, UndoItem& item) {
  const Look copy = look(st.target);
  const auto n = writer.intent(EntryKind::Remove, st.source, st.target, std::nullopt, copy.stamp);
  if (!n) return journal_refused(item, writer);
  test_step("remove");
  // The original is looked at once more right before: it must still be
  // the file whose bytes were compared.
  const auto now = file_status(st.source);
  if (!now || !FileStamp::of(*now).same_file(st.original)) {
    writer.failed(*n, "the original changed meanwhile");
    return set_outcome(item, UndoOutcome::NotUndone, UndoReason::OriginalChanged,
                       "kept: its original changed meanwhile", st.source);
  }
  if (const int err = remove_file(st.target)) {
    const std::string why = std::string("cannot remove the copy: ") + std::strerror(err);
    writer.failed(*n, why);
    return set_failed(item, why, st.target);
  }
  writer.done(*n, copy.stamp);
}

// Makes the link (target) again and removes the copy (source) of its file.
void relink(const Step& st, UndoWriter& undo, UndoItem& item) {
  JournalWriter& writer = undo.journal();
  std::vector<std::string> made;
  std::string why;
  if (!undo.make_parents(st.target, made, why)) return set_failed(item, why, st.target);
  const Look copy = look(st.source);
  const auto n = writer.intent(EntryKind::Relink, st.source, st.target, st.link, copy.stamp);
  if (!n) return journal_refused(item, writer);
  if (const int err = make_symbolic_link(*st.link, st.target)) {
    writer.failed(*n, std::strerror(err), err == EEXIST);
    if (err == EEXIST) {
      return set_outcome(item, UndoOutcome::NotUndone, UndoReason::PlaceTaken,
                         "its old place is taken; kept at " + st.source, st.target);
    }
    return set_failed(item, std::string("cannot make the link: ") + std::strerror(err), st.target);
  }
  writer.linked(*n, look(st.target).stamp);
  test_step("linked");
  if (const int err = remove_file(st.source)) {
    const std::string reason =
        std::string("the link is made, but the copy cannot be removed: ") + std::strerror(err);
    writer.failed(*n, reason);
    return set_failed(item, reason, st.source);
  }
  writer.done(*n, look(st.target).stamp);
}

// Moves or copies the file (source) back to its place (target), with the
// transfer's steps in the undo's journal.
void transfer_back(const Step& st, UndoWriter& undo, UndoItem& item) {
  JournalWriter& writer = undo.journal();
  std::vector<std::string> made;
  std::string why;
  if (!undo.make_parents(st.target, made, why)) return set_failed(item, why, st.target);
  const bool copy = st.action == UndoAction::CopyAgain;
  JournalTransfer transfer(writer, copy ? EntryKind::Copy : EntryKind::Move, st.source, st.target);
  TransferOptions options;
  options.recorder = &transfer;
  options.new_folders = &made;
  const TransferResult r = copy ? copy_no_overwrite(st.source, st.target, options)
                                : move_no_overwrite(st.source, st.target, options);
  if (transfer.refused()) return journal_refused(item, writer);
  if (transfer.number()) transfer.finish(r);
  if (r.outcome == TransferOutcome::TargetExists) {
    return set_outcome(item, UndoOutcome::NotUndone, UndoReason::PlaceTaken,
                       "its old place is taken by another file; kept at " + st.source, st.target);
  }
  if (!r.ok()) return set_failed(item, r.message, st.source);
  if (r.source_kept) {
    return set_outcome(item, UndoOutcome::NotUndone, UndoReason::Changed,
                       "changed while it was moved back; both kept", st.source);
  }
}

// Does a step, recorded in the undo's journal before and after.
void perform(const Step& st, UndoWriter& undo, UndoItem& item) {
  item.outcome = UndoOutcome::Undone;
  switch (st.action) {
    case UndoAction::None:
      return;
    case UndoAction::RemoveCopy:
      return remove_copy(st, undo.journal(), item);
    case UndoAction::Relink:
      return relink(st, undo, item);
    case UndoAction::MoveBack:
    case UndoAction::MoveLinkAgain:
    case UndoAction::CopyAgain:
      return transfer_back(st, undo, item);
  }
}

// An entry of the undo's own journal that a kill cut off, when that undo is
// taken up again: carried to its end where the journal proves the new name
// is ours, otherwise what it left half made goes and it counts as failed, so
// that the undo does it again from the start.
void settle(const JournalEntry& e, JournalWriter& writer) {
  const auto n = e.number;
  const auto give_up = [&](const char* why) {
    for (const auto& path : leftovers(e)) remove_file(path);
    writer.failed(n, why);
  };
  switch (e.kind) {
    case EntryKind::Copy:
    case EntryKind::Move:
    case EntryKind::MoveLink: {
      const Look t = look(e.target);
      if (!target_is_ours(e, t)) return give_up("cut off before the file had its new name");
      for (const auto& path : leftovers(e)) remove_file(path);
      if (e.kind == EntryKind::Copy) {
        writer.done(n, t.stamp);
        return;
      }
      // The move's source goes only while it holds the same bytes as the
      // file now at the target.
      if (!path_exists(e.source)) {
        writer.done(n, t.stamp);
      } else if (same_contents(e.source, e.target) && remove_file(e.source) == 0) {
        writer.done(n, t.stamp);
      } else {
        writer.done(n, t.stamp, {.source_kept = true});
      }
      return;
    }
    case EntryKind::Remove:
      if (path_exists(e.target)) return give_up("cut off before the copy was removed");
      writer.done(n, e.before);
      return;
    case EntryKind::Relink: {
      const Look t = look(e.target);
      if (!(t.is_link && t.link_text == *e.link && e.linked.known)) {
        return give_up("cut off before the link was made");
      }
      if (!path_exists(e.source)) {
        writer.done(n, t.stamp);
      } else if (same_contents(link_destination(e.target, *e.link), e.source) &&
                 remove_file(e.source) == 0) {
        writer.done(n, t.stamp);
      } else {
        remove_file(e.target);  // our own link; the copy stays
        writer.failed(n, "cut off before the copy was removed");
      }
      return;
    }
  }
}

// The undo's journal header: the run's places, so the undo of the undo is
// held to them as well.
JournalHeader undo_header(const Journal& run) {
  JournalHeader h;
  h.mode = "undo";
  h.destination = run.header.destination;
  h.sources = run.header.sources;
  if (h.sources.empty()) {
    // A journal of an older version names no source folders: those of its
    // files outside the destination.
    std::vector<std::string> outside;
    for (const auto& e : run.entries) {
      for (const std::string* p : {&e.source, &e.target}) {
        if (!is_within(*p, run.header.destination)) outside.push_back(*p);
      }
    }
    h.sources = source_folders(outside);
  }
  h.duplicates = run.header.duplicates;
  h.undoes = std::string(file_name_of(run.path));
  return h;
}

}  // namespace

std::size_t UndoReport::count(UndoOutcome o) const {
  return static_cast<std::size_t>(
      std::count_if(items.begin(), items.end(), [o](const UndoItem& i) { return i.outcome == o; }));
}

std::size_t UndoReport::count(UndoAction a, UndoOutcome o) const {
  return static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [&](const UndoItem& i) {
    return i.action == a && i.outcome == o;
  }));
}

UndoReport undo_run(const std::string& journal_path, const std::string& runs_folder, bool dry_run,
                    const UndoProgress& progress, const std::string& destination_now) {
  UndoReport report;
  report.undone_journal = journal_path;
  // The run's journal is held for the whole undo: a run still going holds it
  // itself, and a second undo of the same run waits for none.
  FileLock run_lock;
  switch (run_lock.acquire(journal_path)) {
    case LockState::Held:
      throw JournalBusy("that run is still going (or being undone): " + journal_path);
    case LockState::Missing:
      throw JournalError("cannot read the journal " + journal_path + ": " + std::strerror(errno));
    case LockState::Free:
      break;
  }
  Journal journal = read_journal(journal_path);
  const std::string name(file_name_of(journal_path));
  if (!destination_now.empty()) rebase_destination(journal, destination_now);
  // Where the disk is not mounted at the run's place any more, the folder
  // there (an empty mount point, say) is not the run's destination.
  const bool mounted_elsewhere = destination_now.empty() && !journal.header.mount.empty() &&
                                 is_directory(journal.header.destination) &&
                                 mount_point_of(journal.header.destination) != journal.header.mount;
  if (mounted_elsewhere || !is_directory(journal.header.destination)) {
    throw DestinationMissing(
        "the destination of that run is not there: " + journal.header.destination +
            " (is the disk plugged in? if it is mounted elsewhere now, "
            "name that place with --destination)",
        journal.header.destination);
  }

  std::unique_ptr<JournalWriter> writer;
  bool undone_before = false;
  if (!dry_run) {
    const UndoesOf earlier = undoes_of(runs_folder, name);
    const std::string& partial = earlier.partial;
    undone_before = !earlier.finished.empty();
    if (!partial.empty()) {
      // An undo of this run stopped part way: it is finished, in its own
      // journal, starting with the transfer it was cut off in.
      writer = std::make_unique<JournalWriter>(partial);
      report.resumed = true;
      Journal earlier = read_journal(partial);
      if (!destination_now.empty()) {
        rebase_destination(earlier, destination_now);
        writer->destination(journal.header.destination);
      }
      for (const auto& e : earlier.entries) {
        if (e.state == JournalEntry::State::Intended) settle(e, *writer);
      }
    } else {
      writer = std::make_unique<JournalWriter>(runs_folder, undo_header(journal));
    }
    report.own_journal = writer->path();
  }
  std::optional<UndoWriter> undo;
  if (writer) undo.emplace(*writer);

  // The source folders the run removed once they were empty come back first,
  // outermost first: the files that go back find them there.
  for (auto it = journal.pruned.rbegin(); it != journal.pruned.rend(); ++it) {
    if (is_directory(*it)) continue;
    if (dry_run) {
      ++report.folders_restored;
      continue;
    }
    std::vector<std::string> made;
    std::string why;
    if (!undo->make_folder(*it, made, why)) {
      report.journal_error = writer->error();
      if (!report.journal_error.empty()) break;
      ++report.folders_not_restored;  // the disk refused: left to the next undo
      continue;
    }
    report.folders_restored += !made.empty();
  }

  // The files go back newest first, so that a later transfer that depended
  // on an earlier one's state is taken back before it.
  std::vector<const JournalEntry*> entries;
  for (const auto& e : journal.entries) {
    if (e.state != JournalEntry::State::Failed) entries.push_back(&e);
  }
  std::reverse(entries.begin(), entries.end());
  if (!report.journal_error.empty()) entries.clear();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const JournalEntry& e = *entries[i];
    const Decision d = decide(e);
    UndoItem item;
    item.entry = e;
    item.action = d.step.action;
    item.outcome = d.outcome;
    item.why = d.why;
    item.reason = d.reason;
    item.path = d.path;
    const auto left = leftovers(e);
    if (!dry_run) {
      // What the transfer left half made goes first: a placeholder of ours
      // would stand in the way of the step.
      for (const auto& path : left) report.leftovers_removed += remove_file(path) == 0;
      if (d.step.action != UndoAction::None) perform(d.step, *undo, item);
    } else {
      report.leftovers_removed += left.size();
    }
    report.items.push_back(std::move(item));
    if (progress) progress(report.items.back(), i, entries.size());
    if (writer && !writer->error().empty()) {
      report.journal_error = writer->error();
      break;
    }
  }
  if (dry_run) return report;
  // The folders the run made, deepest first, while they are empty.
  std::vector<std::string> folders = journal.folders;
  std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const auto& f : folders) report.folders_removed += remove_empty_directory(f);
  // The undo came to its end only when nothing failed: a failure (a disk
  // that refused) leaves it to be finished by the next undo of the run.
  report.complete = report.journal_error.empty() && report.count(UndoOutcome::Failed) == 0 &&
                    report.folders_not_restored == 0;
  // Undone once more, a run already undone finds nothing to do: no journal,
  // as for a run that changed nothing.
  if (report.complete && !report.resumed && undone_before) writer->discard_if_empty();
  if (!path_exists(report.own_journal)) {
    report.own_journal.clear();
    return report;
  }
  if (report.complete) writer->end();
  if (!writer->finish() && report.journal_error.empty()) {
    report.journal_error = writer->error();
    report.complete = false;
  }
  return report;
}

}  // namespace kestrune
