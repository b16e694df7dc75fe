#include "ui/uDocumentFlow.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <exception>

#include "base/uFileSave.h"
#include "base/uSettings.h"
#include "base/uStream.h"
#include "ui/uPageHost.h"

namespace k2 {

QString SavedStatusText(const QString& path) {
  return QStringLiteral("已保存：") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

bool PressCommandButton(TPageCommand command, std::initializer_list<TCommandButton> buttons) {
  for (const TCommandButton& b : buttons) {
    if (b.Command != command) continue;
    if (!b.Button->isEnabled()) return false;
    b.Button->click();
    return true;
  }
  return false;
}

QString FreeFileName(const QString& folder, const QString& name) {
  const QDir dir(folder);
  if (!QFileInfo::exists(dir.filePath(name))) return dir.filePath(name);
  const QFileInfo info(name);
  const QString stem = info.completeBaseName();
  const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  // The first gap; a folder holding more numbered names than an int reaches is not met.
  for (int n = 1;; ++n) {
    const QString candidate = dir.filePath(stem + QString::number(n) + suffix);
    if (!QFileInfo::exists(candidate)) return candidate;
  }
}

TDocumentFlow::TDocumentFlow(IPageHost& host, const TDocumentKind& kind, IDocumentPage& page)
    : Host(host), DocKind(kind), Page(page) {}

QString TDocumentFlow::Folder() const { return DataDir() + QString::fromUtf8(DocKind.Folder); }

QString TDocumentFlow::AskOpenName() const {
  return Dialogs().OpenFileName(Host.Window(), Folder(),
                                QtFilter(QString::fromUtf8(DocKind.Filter)));
}

QString TDocumentFlow::AskSaveName() const {
  QString proposed = Page.ProposedFile();

  if (proposed.isEmpty())
    proposed = Folder() + QLatin1Char('/') + QString::fromUtf8(DocKind.NewName);
  return Dialogs().SaveFileName(Host.Window(), Folder(), proposed,
                                QtFilter(QString::fromUtf8(DocKind.Filter)));
}

void TDocumentFlow::ShowFileCaption(const QString& path, bool modified) {
  if (!DocKind.CaptionPrefix) return;
  Host.State().CaptionBase = QString::fromUtf8(DocKind.CaptionPrefix) + FilePart(path);
  Host.ShowCaption(modified);
}

void TDocumentFlow::ResetCaption() {
  if (!DocKind.CaptionPrefix) return;
  Host.State().CaptionBase = QString::fromUtf8(AppCaption);
  Host.ShowCaption(false);
}

TSaveResult TDocumentFlow::SaveForPrompt() {
  if (Host.State().DocIsNew) {
    const QString file = AskSaveName();
    if (file.isEmpty()) return TSaveResult::Cancelled;
    Page.SetDocumentFile(file);
  }
  if (!Page.SaveDocument()) return TSaveResult::Failed;
  Host.ShowTransientStatus(SavedStatusText(Page.DocumentFile()));
  return TSaveResult::Saved;
}

bool TDocumentFlow::ConfirmUnsaved(const TPromptText& text, bool cancelStops) {
  if (!Host.State().DocModified || !Page.HasDocument()) return true;
  return AskToSave(
      Host.Window(), FilePart(Page.DocumentFile()), QString::fromUtf8(text.Caption),
      QString::fromUtf8(text.Question), [this] { return SaveForPrompt(); }, cancelStops);
}

void TDocumentFlow::CloseWithoutAsking() {
  Page.CloseDocument();
  Host.State().MarkDocClosed();
  ResetCaption();
}

void TDocumentFlow::New() {
  if (!ConfirmUnsaved(DocKind.NewPrompt, false)) return;
  TSharedState& s = Host.State();
  Page.DiscardDocument();
  s.MarkDocClosed();
  try {
    Page.CreateDocument();
    Page.SetDocumentFile(Folder() + QLatin1Char('/') + QString::fromUtf8(DocKind.NewName));
    Page.ShowNewDocument();
  } catch (const std::exception&) {
    // The half-built document is discarded.
    CloseWithoutAsking();
    ErrorBox(Host.Window(), QString::fromUtf8(DocKind.NewFailed));
    return;
  }
  s.MarkDocNew();
  ShowFileCaption(Page.DocumentFile(), true);
}

void TDocumentFlow::Open() {
  const QString file = AskOpenName();
  if (file.isEmpty()) return;
  if (!ConfirmUnsaved(DocKind.OpenPrompt, false)) return;
  TSharedState& s = Host.State();
  Page.DiscardDocument();
  s.MarkDocClosed();
  bool loaded = false;
  SetLastReadError(QString());
  try {
    loaded = Page.LoadDocument(file);
  } catch (const std::exception&) {
    loaded = false;
  }
  if (!loaded) {
    // The reader's reason, naming the file, goes on the second line.
    ErrorBox(Host.Window(),
             LoadFailureText(QString::fromUtf8(DocKind.OpenFailed), file, LastReadError()));
    CloseWithoutAsking();
    return;
  }
  Page.ShowOpenedDocument();
  s.MarkDocOpened();
  ShowFileCaption(file, false);
}

TSaveResult TDocumentFlow::Save() {
  TSharedState& s = Host.State();
  if (!s.DocModified || !Page.HasDocument()) return TSaveResult::Saved;
  if (s.DocIsNew) {
    const QString file = AskSaveName();
    if (file.isEmpty()) return TSaveResult::Cancelled;
    Page.SetDocumentFile(file);
  }
  return WriteAndMarkSaved();
}

TSaveResult TDocumentFlow::SaveAs() {
  if (!Page.HasDocument()) return TSaveResult::Saved;
  const QString file = AskSaveName();
  if (file.isEmpty()) return TSaveResult::Cancelled;
  const QString previous = Page.DocumentFile();
  Page.SetDocumentFile(file);
  const TSaveResult result = WriteAndMarkSaved();
  // Save goes on writing where the document was, not where writing failed.
  if (result != TSaveResult::Saved) Page.SetDocumentFile(previous);
  return result;
}

TSaveResult TDocumentFlow::WriteAndMarkSaved() {
  SetLastSaveError(QString());
  if (!Page.SaveDocument()) {
    ErrorBox(Host.Window(),
             WithReason(FilePart(Page.DocumentFile()) + QStringLiteral("保存失败！")));
    return TSaveResult::Failed;
  }
  Host.State().MarkDocSaved();
  Page.DocumentSaved();
  ShowFileCaption(Page.DocumentFile(), false);
  Host.ShowTransientStatus(SavedStatusText(Page.DocumentFile()));
  return TSaveResult::Saved;
}

void TDocumentFlow::Close() {
  if (!ConfirmUnsaved(DocKind.ClosePrompt, false)) return;
  CloseWithoutAsking();
}

}  // namespace k2
