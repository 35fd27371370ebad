// The run's lines for outputs it could not write.
#include "core/OutputMessages.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/TextConvert.h"
#include "core/WideString.h"
#include "platform/OutputSet.h"
#include "platform/TextCodec.h"

namespace VELDRUN {
namespace {

// A path as the console shows a path.
WideString Shown(const std::string& path) { return WideString(Platform::PathToUtf16(path.data(), path.size())); }

// The system's text for an errno; a failure that set none is an I/O error.
WideString Reason(int cause) { return Utf8ToWideString(NarrowString(std::strerror(cause != 0 ? cause : EIO))); }

}  // namespace

// Both the path and the reason are turned to UTF-16 by the helpers above before they reach
// ConsolePrintW.
void PrintCantWrite(const std::string& path, int cause) {
  ConsolePrintW(u"[Error] Can't write %s: %s", Shown(path).c_str(), Reason(cause).c_str());
}

void PrintOutputFolderRefused(const std::string& folder, int cause) {
  ConsolePrintW(u"[Error] Can't write in the output folder %s: %s", Shown(folder).c_str(), Reason(cause).c_str());
}

void PrintOutputNotWritten(const Platform::OutputSet& outputs, const std::string& target, int cause) {
  int folderCause = 0;
  // An empty target skips the folder check and falls to the file line. Otherwise CanStillCreateFor
  // fills folderCause, and the folder path is cut from target by FolderPathOf, so the printed
  // cause is the folder's, not the file's.
  if (!target.empty() && !outputs.CanStillCreateFor(target, &folderCause))
    PrintOutputFolderRefused(Platform::OutputSet::FolderPathOf(target), folderCause);
  else
    PrintCantWrite(target, cause);
}

// This prints up to two lines: one for a new file left under a temporary name, one for where the
// old state stands.
void PrintNotPutBack(const Platform::OutputSet::NotPutBack& output) {
  const WideString target = Shown(output.target);
  const WideString cause = Reason(output.cause);
  // The temporary new file gets its own line first, whatever happened to the old state.
  if (!output.newLeftAs.empty()) {
    ConsolePrintW(u"[Error] Can't remove the new %s (%s): it is left as %s.", target.c_str(), cause.c_str(),
                  Shown(output.newLeftAs).c_str());
  }
  // There is nothing more to say when the new file is not at its name and no old copy was set
  // aside.
  if (!output.newInPlace && output.oldKeptAs.empty()) return;
  // Reaching here with no old copy means the new file is at its name, since the return above
  // covers the other case.
  if (output.oldKeptAs.empty()) {
    ConsolePrintW(u"[Error] Can't take the new %s back (%s): it stays there; there was no old file.", target.c_str(),
                  cause.c_str());
  } else if (output.newInPlace) {
    ConsolePrintW(u"[Error] Can't put the old %s back (%s): the new file stays there, the old one is kept as %s.",
                  target.c_str(), cause.c_str(), Shown(output.oldKeptAs).c_str());
  } else {
    ConsolePrintW(u"[Error] Can't put the old %s back (%s): it is kept as %s.", target.c_str(), cause.c_str(),
                  Shown(output.oldKeptAs).c_str());
  }
}

void PrintSideFolderKept(const std::string& folder, const std::string& file, RunFileUse use) {
  // kReads uses this default text; each other enumerator overrides it.
  const char16_t* how = u"the run reads";
  if (use == RunFileUse::kNames) how = u"the model names";
  if (use == RunFileUse::kExecutes) how = u"the run executes";
  if (use == RunFileUse::kWrites) how = u"the run writes";
  ConsolePrintW(u"[Warning] The old project folder %s is kept: %s %s in it.", Shown(folder).c_str(), how,
                Shown(file).c_str());
}

void PrintSideFolderLeft(const std::string& folder, const Platform::OutputSet::FolderRemoval& removal,
                         bool atCeiling) {
  using Outcome = Platform::OutputSet::FolderRemoval::Outcome;
  // Only kNotMoved and kPartly print a line; every other outcome returns without output.
  if (removal.outcome == Outcome::kNotMoved) {
    ConsolePrintW(u"[Warning] The old project folder %s could not be moved aside (%s): it stays beside the new FBX.",
                  Shown(folder).c_str(), Reason(removal.cause).c_str());
    return;
  }
  if (removal.outcome != Outcome::kPartly) return;
  const Platform::TreeRemoval& tree = removal.tree;
  const WideString left = Shown(tree.left);
  WideString why;
  // The first matching reason wins: a stopped removal, then a file the run uses, then the errno
  // cases EXDEV and ELOOP, then the plain errno text.
  if (tree.stopped) {
    why = atCeiling ? WideString(u"the run passed its CPU ceiling") : WideString(u"the run was asked to end");
  } else if (!tree.kept.empty()) {
    why = WideString(u"the run uses ") + Shown(tree.kept);
  } else if (tree.cause == EXDEV) {
    why = left + u" is another file system or mount";
  } else if (tree.cause == ELOOP && !tree.left.empty()) {
    // The bound is printed as decimal digits, converted through UTF-8 to UTF-16.
    const WideString depth(Platform::Utf8ToUtf16(std::to_string(Platform::TreeRemovalBounds::kDepth)));
    why = left + u" is more than " + depth + u" folders deep";
  } else {
    // With no folder named, only the reason is shown; otherwise it reads "<left>: <reason>".
    why = tree.left.empty() ? Reason(tree.cause) : left + u": " + Reason(tree.cause);
  }
  ConsolePrintW(u"[Warning] The old project folder %s was not removed whole (%s): what is left of it is in %s.",
                Shown(folder).c_str(), why.c_str(), Shown(removal.aside).c_str());
}

void PrintOutputRefusal(const OutputRefusal& refusal) {
  using Why = OutputRefusal::Why;
  // Sizes are narrowed to unsigned to match the %u conversions.
  const auto number = [](size_t value) { return static_cast<unsigned>(value); };
  switch (refusal.why) {
    // kNone prints nothing, matching the bool test of OutputRefusal.
    case Why::kNone:
      return;
    case Why::kPathNamesAFolder:
      ConsolePrintW(u"[Error] The output path %s names a folder, not a file.", Shown(refusal.path).c_str());
      return;
    case Why::kNoBaseName:
      ConsolePrintW(u"[Error] The output path %s has no name before its extension.", Shown(refusal.path).c_str());
      return;
    case Why::kPathTooLong:
      ConsolePrintW(u"[Error] The output path %s is longer than the system takes (%u bytes).",
                    Shown(refusal.path).c_str(), number(refusal.limit));
      return;
    case Why::kTooFewDescriptors:
      // No path appears in this line, so the narrow ConsolePrint takes the three counts.
      ConsolePrint("[Error] The run's outputs need %u open files (one a folder, %u to write with); this process may "
                   "open %u more.",
                   number(refusal.count), number(refusal.extra), number(refusal.limit));
      return;
    case Why::kFolderRefused:
      PrintOutputFolderRefused(refusal.path, refusal.cause);
      return;
    case Why::kNameTooLong:
      ConsolePrintW(u"[Error] The output name of %s is longer than its folder takes (%u bytes).",
                    Shown(refusal.path).c_str(), number(refusal.limit));
      return;
    case Why::kFolderAtOutput:
      ConsolePrintW(u"[Error] The output %s is a folder, not a file.", Shown(refusal.path).c_str());
      return;
    case Why::kReplacesInput:
      ConsolePrintW(u"[Error] The output %s would replace the input %s.", Shown(refusal.path).c_str(),
                    Shown(refusal.other).c_str());
      return;
    case Why::kWrittenTwice:
      ConsolePrintW(u"[Error] Two outputs of the run would both be written to %s.", Shown(refusal.path).c_str());
      return;
    case Why::kOneFile:
      ConsolePrintW(u"[Error] The outputs %s and %s are one file.", Shown(refusal.path).c_str(),
                    Shown(refusal.other).c_str());
      return;
    case Why::kNoMemoryToList:
      ConsolePrint("[Error] Out of memory: the run's %u outputs cannot be listed for removal on a signal.",
                   number(refusal.count));
      return;
  }
}

}  // namespace VELDRUN
