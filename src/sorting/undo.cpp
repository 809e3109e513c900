/*
 * Takes back the transfers recorded in a journal, newest first. For each entry decide_done or
 * decide_interrupted compares the disk with what the entry recorded and returns a Decision;
 * perform then carries out its step, with an intent and an outcome written to the undo's own
 * journal. Each decision is made just before its step, so it sees what the steps before it left.
 * The decisions also cover Relink and Remove, the kinds perform writes, so an undo's journal can
 * be taken back the same way. Folders the run made go last, once files have left them.
 */
#include "sorting/undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/file_ops.h"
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
  struct stat st {};
  // Whatever makes lstat fail counts as nothing being there, not just a missing name.
  if (::lstat(path.c_str(), &st) != 0) return l;
  l.exists = true;
  l.regular = S_ISREG(st.st_mode);
  l.is_link = S_ISLNK(st.st_mode);
  l.stamp = FileStamp::of(st);
  if (l.is_link) {
    // Some file systems report a size of 0 for links, so the buffer has room to spare. readlink
    // adds no terminator; its return value sets the length.
    std::string text(static_cast<std::size_t>(st.st_size) + 4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n >= 0) l.link_text.assign(text.data(), static_cast<std::size_t>(n));
  }
  return l;
}

// The file a link points to (or the file itself).
FileStamp followed_stamp(const std::string& path) {
  struct stat st {};
  // A path that cannot be followed to a file gives a default stamp.
  return ::stat(path.c_str(), &st) == 0 ? FileStamp::of(st) : FileStamp{};
}

// A regular file is there (following a link): what a copy can be made from.
bool file_there(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Both names hold the same bytes (following links).
bool same_bytes(const std::string& a, const std::string& b) {
  // O_NONBLOCK keeps the open from waiting on a pipe with no writer; whether both are regular
  // files is checked after opening.
  const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fa < 0) return false;
  const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fb < 0) {
    ::close(fa);
    return false;
  }
  struct stat sa {
  }, sb{};
  // Files of different size are told apart here, without reading them.
  bool same = ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && S_ISREG(sa.st_mode) &&
              S_ISREG(sb.st_mode) && sa.st_size == sb.st_size;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  while (same) {
    const ssize_t na = ::read(fa, ba.data(), ba.size());
    if (na <= 0) {
      // The end of the first file counts as equal only if the second has no byte left either; a
      // read error on the first counts as different.
      same = na == 0 && ::read(fb, bb.data(), 1) == 0;
      break;
    }
    ssize_t got = 0;
    // A read may return fewer bytes than asked for, so the second block is filled until it is as
    // long as the first. If the second file ends or fails early, `got` stays short and the files
    // differ.
    while (got < na) {
      const ssize_t nb = ::read(fb, bb.data() + got, static_cast<std::size_t>(na - got));
      if (nb <= 0) break;
      got += nb;
    }
    same = got == na && std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) == 0;
  }
  ::close(fa);
  ::close(fb);
  return same;
}

// The transfer an action is: its kind in the undo's journal and its two paths.
struct Step {
  UndoAction action = UndoAction::None;
  EntryKind kind = EntryKind::Copy;
  std::string source, target;
  // The text of the link, for the steps that make or move one.
  std::optional<std::string> link;
};

// Either a step to do or, with step.action None, a final outcome with its reason. With a step the
// outcome is already Undone: a dry run reports it as it stands, and perform replaces it when the
// step does not succeed.
struct Decision {
  Step step;
  UndoOutcome outcome = UndoOutcome::NothingToDo;  // when there is no step
  std::string reason, path;
  UndoReason why = UndoReason::None;
};

Decision nothing(std::string reason, std::string path) {
  return {{}, UndoOutcome::NothingToDo, std::move(reason), std::move(path)};
}
// For files left as they are because the undo cannot tell that touching them is right; `why` gives
// hosts the cause apart from the wording.
Decision kept(UndoReason why, std::string reason, std::string path) {
  return {{}, UndoOutcome::NotUndone, std::move(reason), std::move(path), why};
}
Decision step(UndoAction action, EntryKind kind, std::string source, std::string target,
              std::optional<std::string> link = std::nullopt) {
  return {{action, kind, std::move(source), std::move(target), std::move(link)},
          UndoOutcome::Undone,
          {},
          {},
          UndoReason::None};
}

// Steps that take an entry back, by what was done.
Decision move_back(const JournalEntry& e) {
  // Source and target change places, since the file now travels from where the run put it to where
  // it came from.
  return step(UndoAction::MoveBack, EntryKind::Move, e.target, e.source);
}
Decision remove_copy(const JournalEntry& e) {
  // The paths are not swapped: the target is the copy to delete and the source the original. A
  // later undo of this removal can thus copy from source to target again.
  return step(UndoAction::RemoveCopy, EntryKind::Remove, e.source, e.target);
}
Decision relink(const JournalEntry& e) {
  // The step's source is the placed file, which goes, and its target is the old path, where a link
  // with the recorded text is made.
  return step(UndoAction::Relink, EntryKind::Relink, e.target, e.source, e.link);
}
Decision move_link_again(const JournalEntry& e) {
  // The reverse of relink: the entry's target is the restored link and its source the path where
  // the placed file stood.
  return step(UndoAction::MoveLinkAgain, EntryKind::MoveLink, e.target, e.source, e.link);
}
Decision copy_again(const JournalEntry& e) {
  return step(UndoAction::CopyAgain, EntryKind::Copy, e.source, e.target);
}

// An entry whose transfer finished: taken back while the placed file is
// still the one the transfer left.
Decision decide_done(const JournalEntry& e) {
  const Look t = look(e.target);
  switch (e.kind) {
    case EntryKind::Copy:
      if (!t.exists) return nothing("the copy is no longer there", e.target);
      // A file replaced or altered since the run no longer matches the stamp taken when it was
      // placed, and is kept.
      if (t.regular && t.stamp.same_file(e.placed)) return remove_copy(e);
      return kept(UndoReason::Changed, "changed since the run, kept", e.target);
    case EntryKind::Move:
    case EntryKind::MoveLink: {
      if (t.exists && t.regular && t.stamp.same_file(e.placed)) {
        return e.kind == EntryKind::Move ? move_back(e) : relink(e);
      }
      if (t.exists) return kept(UndoReason::Changed, "changed since the run, kept", e.target);
      // The target is empty, so the source tells whether the file was already put back, as after
      // an earlier undo. Contents are compared, not file identity, because a move across file
      // systems makes a new file.
      const Look s = look(e.source);
      if (e.kind == EntryKind::MoveLink && s.is_link && e.link && s.link_text == *e.link) {
        return nothing("already back at its source", e.source);
      }
      if (e.kind == EntryKind::Move && s.regular && s.stamp.same_contents_stamp(e.placed)) {
        return nothing("already back at its source", e.source);
      }
      return kept(UndoReason::Gone, "no longer at the target", e.target);
    }
    case EntryKind::Relink: {
      // A restored link is recognised by its text alone, not by its stamp.
      if (t.is_link && e.link && t.link_text == *e.link) return move_link_again(e);
      if (look(e.source).exists) return nothing("already placed again", e.source);
      return kept(UndoReason::Gone, "the link is no longer there", e.target);
    }
    case EntryKind::Remove: {
      // The removed copy is to come back here, so the name must be free; a file with the
      // original's bytes already does the job.
      if (t.exists) {
        return same_bytes(e.source, e.target)
                   ? nothing("already there again", e.target)
                   : kept(UndoReason::PlaceTaken, "the name is taken again", e.target);
      }
      if (!file_there(e.source)) return kept(UndoReason::Gone, "the original is gone", e.source);
      return copy_again(e);
    }
  }
  // Each kind returns above; this is for a value outside the enum.
  return nothing({}, {});
}

// An entry with an intent line and no outcome: the run was killed during its
// transfer. Both places tell how far it got.
Decision decide_interrupted(const JournalEntry& e) {
  // With no outcome line there is no stamp of the placed file to go by, so the cases below use the
  // stamp from before the transfer, the bytes or the link text.
  const Look t = look(e.target);
  const Look s = look(e.source);
  switch (e.kind) {
    case EntryKind::Copy:
      // A copy gets its name only when complete: a whole copy is removed.
      if (t.exists && s.exists && same_bytes(e.source, e.target)) return remove_copy(e);
      return nothing("the copy had not been made", e.target);
    case EntryKind::Move:
      if (!t.exists) return nothing("the file had not been moved", e.source);
      if (!s.exists) {
        // Renamed (the same inode) or copied across file systems (size and time kept).
        if (t.regular && (t.stamp.same_file(e.before) || t.stamp.same_contents_stamp(e.before))) {
          return move_back(e);
        }
        return kept(UndoReason::NotKnown, "the file at the target is not known as the one moved",
                    e.target);
      }
      // Copied across file systems, the source not yet removed: whole in
      // both places, the copy goes.
      if (same_bytes(e.source, e.target)) return remove_copy(e);
      // Both paths exist with different contents, so the target is not this transfer's copy and
      // stays.
      return nothing("the file had not been moved", e.source);
    case EntryKind::MoveLink:
      if (!t.exists) return nothing("the file had not been moved", e.source);
      if (s.is_link && e.link && s.link_text == *e.link) {
        // same_bytes follows the link, so this compares the linked file with the copy. When they
        // match, the copy goes and the link at the source stays.
        if (same_bytes(e.source, e.target)) return remove_copy(e);
        return nothing("the file had not been moved", e.source);
      }
      // The link is gone and the target holds a copy of the file it pointed to. That copy is a
      // different file, so only its contents stamp can match, not its identity.
      if (!s.exists && t.regular && t.stamp.same_contents_stamp(e.before)) return relink(e);
      return kept(UndoReason::NotKnown, "the file at the target is not known as the one moved",
                  e.target);
    case EntryKind::Relink:
      if (t.is_link && e.link && t.link_text == *e.link) {
        // With the link made and the copy gone, the step had finished and only its outcome line is
        // lacking, so it is reversed like a finished one.
        if (!s.exists) return move_link_again(e);
        return kept(UndoReason::NotKnown,
                    "interrupted between making the link and removing the copy; both kept",
                    e.target);
      }
      return nothing("the link had not been made", e.target);
    case EntryKind::Remove:
      // A missing target means the removal took place before its outcome was written; the original
      // must still be there to copy from.
      if (!t.exists && file_there(e.source)) return copy_again(e);
      return nothing("the copy had not been removed", e.target);
  }
  return nothing({}, {});
}

// Creates the missing folders above path, outermost first; the ones made are
// listed in `made`.
bool make_parents(const std::string& path, std::vector<std::string>& made) {
  const std::string folder(folder_of(path));
  // Each separator ends one level: "/m/a/" gives "/m", then "/m/a". Starting at 1 skips the root.
  // On failure the folders made so far stay in `made` for the caller to remove.
  for (std::size_t pos = 1; pos < folder.size(); ++pos) {
    if (folder[pos] != kSeparator) continue;
    const std::string part = folder.substr(0, pos);
    if (::mkdir(part.c_str(), 0777) == 0) {
      made.push_back(part);
    } else if (errno != EEXIST || !is_directory(part)) {
      return false;
    }
  }
  return true;
}

void remove_folders(const std::vector<std::string>& made) {
  // Backwards, so that a folder goes before its parent. rmdir refuses a folder that is not empty,
  // so one that has since been filled stays.
  for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
}

// Does a step, with its intent line before and its outcome after.
void perform(const Step& st, JournalWriter& writer, UndoItem& item) {
  // Only fills the item. It is used directly while no intent has been written; after that
  // `refused` also closes the journal entry.
  const auto fail = [&](UndoOutcome o, std::string reason, std::string path) {
    item.outcome = o;
    // NotUndone is passed here only when the name to restore is taken, hence the fixed PlaceTaken.
    item.why = o == UndoOutcome::Failed ? UndoReason::Error : UndoReason::PlaceTaken;
    item.reason = std::move(reason);
    item.path = std::move(path);
  };
  std::vector<std::string> made;
  if (st.kind != EntryKind::Remove && !make_parents(st.target, made)) {
    // Saved first, because the rmdir calls in remove_folders may overwrite errno.
    const int err = errno;
    remove_folders(made);
    return fail(UndoOutcome::Failed, std::string("cannot create the folder: ") + std::strerror(err),
                st.target);
  }
  // The file the step takes: the copy a removal removes, else the source.
  const FileStamp before = st.kind == EntryKind::Remove     ? look(st.target).stamp
                           : st.kind == EntryKind::MoveLink ? followed_stamp(st.source)
                                                            : look(st.source).stamp;
  // Written before the disk changes, so that a kill during the step leaves an entry
  // decide_interrupted can judge. The folders just made are recorded with it, so a later undo can
  // remove them. If the intent cannot be written, the step is not done.
  const auto n = writer.intent(st.kind, st.source, st.target, st.link, before, made);
  if (!n) {
    remove_folders(made);
    return fail(UndoOutcome::Failed, "the undo journal cannot be written: " + writer.error(),
                writer.path());
  }
  const auto refused = [&](UndoOutcome o, std::string reason, std::string path) {
    // The reason goes to the journal before it is moved into the item below.
    writer.failed(*n, reason);
    remove_folders(made);
    fail(o, std::move(reason), std::move(path));
  };
  switch (st.kind) {
    case EntryKind::Remove:
      if (::unlink(st.target.c_str()) != 0) {
        return refused(UndoOutcome::Failed,
                       std::string("cannot remove the copy: ") + std::strerror(errno), st.target);
      }
      writer.done(*n, st.source, st.target, before);
      break;
    case EntryKind::Relink: {
      // symlink does not replace an existing name but fails with EEXIST, so no separate check,
      // which could be outdated by now, is needed.
      if (::symlink(st.link->c_str(), st.target.c_str()) != 0) {
        if (errno == EEXIST) {
          return refused(UndoOutcome::NotUndone, "its source path is taken; kept at " + st.source,
                         st.target);
        }
        return refused(UndoOutcome::Failed,
                       std::string("cannot make the link: ") + std::strerror(errno), st.target);
      }
      // The copy goes only after the link stands, so stopping in between leaves both rather than
      // neither. If the removal fails, the new link also keeps its folder from being cleaned up by
      // `refused`.
      if (::unlink(st.source.c_str()) != 0) {
        return refused(UndoOutcome::Failed,
                       std::string("the link is made, but the copy cannot be removed: ") +
                           std::strerror(errno),
                       st.source);
      }
      writer.done(*n, st.source, st.target, look(st.target).stamp);
      break;
    }
    case EntryKind::Move:
    case EntryKind::MoveLink:
    case EntryKind::Copy: {
      const TransferResult r = st.kind == EntryKind::Copy ? copy_no_overwrite(st.source, st.target)
                                                          : move_no_overwrite(st.source, st.target);
      // A taken name is a reason to leave the file where it is, not an error, so it is reported as
      // NotUndone.
      if (r.outcome == TransferOutcome::TargetExists) {
        return refused(UndoOutcome::NotUndone,
                       "its old place is taken by another file; kept at " + st.source, st.target);
      }
      if (!r.ok()) return refused(UndoOutcome::Failed, r.message, st.source);
      writer.done(*n, st.source, st.target, FileStamp::of(r.placed));
      break;
    }
  }
  item.outcome = UndoOutcome::Undone;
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

UndoReport UndoRun(const Journal& journal, const std::string& runs_folder, bool dry_run,
                   const UndoProgress& progress) {
  UndoReport report;
  report.undone_journal = journal.path;
  // Stays null in a dry run, which returns before the unguarded uses further down.
  std::unique_ptr<JournalWriter> writer;
  if (!dry_run) {
    JournalHeader header;
    header.mode = "undo";
    header.destination = journal.header.destination;
    header.undoes = std::string(file_name_of(journal.path));
    writer = std::make_unique<JournalWriter>(runs_folder, header);
    report.own_journal = writer->path();
  }
  // The files go back newest first, so that a later transfer that depended
  // on an earlier one's state is taken back before it.
  std::vector<const JournalEntry*> entries;
  for (const auto& e : journal.entries) {
    // Entries that ended as failed get no item and do not count in the total given to progress.
    // The pointers refer to the caller's journal, which is not changed here.
    if (e.state != JournalEntry::State::Failed) entries.push_back(&e);
  }
  std::reverse(entries.begin(), entries.end());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const JournalEntry& e = *entries[i];
    const Decision d =
        e.state == JournalEntry::State::Done ? decide_done(e) : decide_interrupted(e);
    UndoItem item;
    item.entry = e;
    item.action = d.step.action;
    item.outcome = d.outcome;
    item.why = d.why;
    item.reason = d.reason;
    item.path = d.path;
    if (d.step.action != UndoAction::None && !dry_run) perform(d.step, *writer, item);
    report.items.push_back(std::move(item));
    if (progress) progress(report.items.back(), i, entries.size());
    // Without a working journal further steps could not be recorded, so the undo stops, though
    // only after the current item is in the report. The folder cleanup below still runs.
    if (writer && !writer->error().empty()) {
      report.journal_error = writer->error();
      break;
    }
  }
  if (dry_run) return report;
  // The folders the run made, deepest first, while they are empty.
  std::vector<std::string> folders;
  // Goes through the whole journal, failed entries included, since those may list folders too.
  for (const auto& e : journal.entries)
    folders.insert(folders.end(), e.folders.begin(), e.folders.end());
  // A subfolder's path is longer than its parent's, so "/m/a/b" comes before "/m/a". Ordering
  // equal lengths by text puts duplicates side by side, as std::unique needs.
  std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  // A folder that still holds something makes rmdir fail; it stays and is not counted.
  for (const auto& f : folders) report.folders_removed += ::rmdir(f.c_str()) == 0;
  // An error that already ended the loop is kept rather than replaced by one from finishing.
  if (!writer->finish() && report.journal_error.empty()) report.journal_error = writer->error();
  // An undo that found nothing to do changed nothing: no journal, as for a run.
  writer->discard_if_empty();
  // The report names a journal only if its file is there after the discard.
  if (!path_exists(report.own_journal)) report.own_journal.clear();
  return report;
}

}  // namespace kestrune
