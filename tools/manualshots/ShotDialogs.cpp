#include "ShotDialogs.h"

namespace k2::shots {

TShotDialogs::TShotDialogs() { SetDialogService(this); }
TShotDialogs::~TShotDialogs() { SetDialogService(nullptr); }

void TShotDialogs::Check() const {
  if (!Unanswered.isEmpty()) throw TShotError(Unanswered);
}

void TShotDialogs::Note(const QString& what) {
  if (Unanswered.isEmpty()) Unanswered = what;
}

QMessageBox::StandardButton TShotDialogs::ShowMessage(QWidget*, const QString& text,
                                                      const QString& title, QMessageBox::Icon,
                                                      QMessageBox::StandardButtons buttons) {
  Note(QStringLiteral("a message box appeared (%1): %2").arg(title.trimmed(), text));
  return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
         : buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
                                               : QMessageBox::Ok;
}

QString TShotDialogs::NextFile(const QString& what) {
  if (Files.empty()) {
    Note(what + QStringLiteral(" appeared with no file to answer"));
    return QString();
  }
  const QString file = Files.front();
  Files.pop_front();
  return file;
}

QString TShotDialogs::OpenFileName(QWidget*, const QString&, const QString&) {
  return NextFile(QStringLiteral("an open file dialog"));
}

QString TShotDialogs::SaveFileName(QWidget*, const QString&, const QString&, const QString&) {
  return NextFile(QStringLiteral("a save file dialog"));
}

bool TShotDialogs::OpenDocument(const QString& path) {
  Note(QStringLiteral("a document was to be opened: ") + path);
  return false;
}

int TShotDialogs::ExecDialog(QDialog& dialog) {
  dialog.setResult(QDialog::Rejected);
  if (!DialogWork) {
    Note(QStringLiteral("a dialog appeared: ") + dialog.windowTitle());
    return QDialog::Rejected;
  }
  const std::function<void(QDialog&)> work = std::move(DialogWork);
  DialogWork = nullptr;
  // Shown as exec() shows it, without an event loop of its own.
  dialog.show();
  work(dialog);
  dialog.hide();
  return dialog.result();
}

}  // namespace k2::shots
