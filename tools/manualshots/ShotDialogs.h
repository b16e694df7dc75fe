#pragma once
// The dialog service of kurvino2-manualshots: the file dialogs are answered from a list
// of files and the next modal dialog is handed to a piece of work, as the window's user
// would answer them.  Nothing else may ask anything: a message box, an unanswered file
// dialog or an unexpected dialog is noted (answered Cancel, or No, or an empty name) and
// Check() then stops the tool with its text.
#include <QDialog>
#include <QString>
#include <deque>
#include <functional>
#include <stdexcept>

#include "ui/uFuncProc.h"

namespace k2::shots {

// A picture that cannot be made; what() names the reason.
struct TShotError : std::runtime_error {
  explicit TShotError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

class TShotDialogs : public IDialogService {
 public:
  // Installs itself; the destructor uninstalls it.
  TShotDialogs();
  ~TShotDialogs() override;

  // The answer of the next file dialog (open or save).
  void AnswerFile(const QString& path) { Files.push_back(path); }
  // The next modal dialog is shown and handed to `work`, which sets it and closes it.
  void AnswerDialog(std::function<void(QDialog&)> work) { DialogWork = std::move(work); }
  // Throws TShotError when anything was asked that had no answer.
  void Check() const;

  QMessageBox::StandardButton ShowMessage(QWidget* owner, const QString& text, const QString& title,
                                          QMessageBox::Icon icon,
                                          QMessageBox::StandardButtons buttons) override;
  QString OpenFileName(QWidget* owner, const QString& folder, const QString& filter) override;
  QString SaveFileName(QWidget* owner, const QString& folder, const QString& proposed,
                       const QString& filter) override;
  bool OpenDocument(const QString& path) override;
  int ExecDialog(QDialog& dialog) override;

 private:
  QString NextFile(const QString& what);
  void Note(const QString& what);

  std::deque<QString> Files;
  std::function<void(QDialog&)> DialogWork;
  QString Unanswered;  // the first request without an answer
};

}  // namespace k2::shots
