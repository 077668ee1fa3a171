// File dialogs: the front end's file chooser, answered in the headless host from the answers its front end
// queued.
#include <hst/dialog.h>
#include <hst/file.h>
#include <hst/system.h>

#include "dialog/actions.h"
#include "dialog/dialog_state.h"
#include "output/outputlog.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace hst::dialog {

void queueFileAnswer(const std::string& path) {
  state().fileAnswers.push_back(path);
}

// A cancel takes its own place in the queue as an empty optional, so paths and cancels are used up
// in the order they were queued.
void queueFileCancel() {
  state().fileAnswers.push_back(std::nullopt);
}

void clearFileAnswers() {
  state().fileAnswers.clear();
}

size_t queuedFileAnswers() {
  return state().fileAnswers.size();
}

}  // namespace hst::dialog

namespace {

// The folder a file chooser shows: the value of `dirCfgVar`, or "" for the current folder.
std::string chooserFolder(const char* dirCfgVar) {
  char folder[HST_MAX_PATH] = "";
  if (dirCfgVar == nullptr || dirCfgVar[0] == '\0' ||
      hstSystem_getCfgVar(folder, dirCfgVar, sizeof folder) != HST_SUCCESS)
    return {};
  std::string value = folder;
  // "/a/in;/a/out" gives "/a/in"; with no separator, end is npos and substr keeps the whole value.
  size_t end = value.find_first_of(";:");  // a list of folders shows its first
  return value.substr(0, end);
}

StatusInt chooseFile(char* outPath, const char* dirCfgVar, const char* title, bool create) {
  if (outPath == nullptr) return HST_ERR_BAD_ARG;
  // Emptied before anything can fail, so a cancelled or refused choice leaves an empty string in
  // the caller's buffer.
  outPath[0] = '\0';
  auto& answers = hst::dialog::state().fileAnswers;
  std::optional<std::string> answer;
  // The queue is tested again after ask, so an answer queued meanwhile is used at once; if it is
  // still empty, the choice counts as cancelled.
  if (answers.empty()) hst::dialog::ask({true, 0, 0, title ? title : "", create, chooserFolder(dirCfgVar)});
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  std::string shownTitle = title ? title : "";
  auto finish = [&](const std::string& detail) {
    hst::output::recordOutput({hst::output::OutputKind::FileDialog, 0, shownTitle, detail});
  };
  if (!answer || answer->empty()) {
    finish("cancelled");
    return HST_ERROR;
  }
  std::string path = *answer;
  std::string folder = chooserFolder(dirCfgVar);
  // With folder "/a/in", "x.txt" becomes "/a/in/x.txt"; absolute paths, and names without a
  // folder, stay as they are.
  if (path[0] != '/' && !folder.empty()) path = folder + (folder.back() == '/' ? "" : "/") + path;
  // A path of exactly HST_MAX_PATH characters is refused too, because the terminator copied below
  // needs one more byte.
  if (path.size() >= HST_MAX_PATH) {
    finish("cancelled");
    return HST_ERR_TRUNCATED;
  }
  struct stat st;
  // Only creating over an existing path asks; any reply but yes ends as a cancel.
  if (create && stat(path.c_str(), &st) == 0) {
    std::string question = path + " exists. Replace it?";
    if (hstDialog_openMessageBox(HST_MSGBOX_NOYES, question.c_str(), 3) != HST_REPLY_YES) {
      finish("cancelled");
      return HST_ERROR;
    }
  }
  std::memcpy(outPath, path.c_str(), path.size() + 1);
  finish(path);
  return HST_SUCCESS;
}

}  // namespace

extern "C" {

// The unnamed parameters are ignored, so they have no effect on the choice.
HST_EXPORT StatusInt hstDialog_defFileOpen(char* outPath, int, int, const char*, const char*,
                                           const char* dirCfgVar, const char* title, int, int) {
  return chooseFile(outPath, dirCfgVar, title, false);
}

HST_EXPORT StatusInt hstDialog_defFileCreate(char* outPath, int, int, const char*, const char*,
                                             const char* dirCfgVar, const char* title, int, int) {
  return chooseFile(outPath, dirCfgVar, title, true);
}

}  // extern "C"
