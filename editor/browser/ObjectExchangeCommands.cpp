// Export Selected Objects and Import Objects of the object lists: the list
// asks for the file and shows the plan and the progress; the exchange
// classes of the editing core read, write and save.
#include <QFileDialog>
#include <QProgressDialog>

#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjectsListView.h"
#include "editing/CImportObjectsDlg.h"
#include "editing/ObjectExchange.h"
#include "session/CErrorHandler.h"
#include "session/CFwClientConnection.h"
#include "ui/CMessageHelper.h"
#include "ui/CWaitCursor.h"

namespace {

const char* const kFileFilter = "Object files (*.jsonl);;All files (*)";

void ReportText(const QString& text) { CErrorHandler(text, VORN_S_OK, 0, eErrError).Report(0); }

// The file the user picks; empty when cancelled. Qt's own dialog, so that it
// looks the same everywhere and tests can answer it.
QString AskFile(bool bSave, const QString& caption) {
  QFileDialog dialog(CMessageHelper::MainWindow(), caption, QString(),
                     QString::fromUtf8(kFileFilter));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(bSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // A name typed without a suffix gets this one: "rules" becomes "rules.jsonl".
  if (bSave) dialog.setDefaultSuffix(QStringLiteral("jsonl"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

HVORNDB Database() { return CFwClientConnection::GetFwClientConnection()->GetVORNDatabase(); }

}  // namespace

// A current row is exported alone; without one, every listed object is. The handles are borrowed
// from the rows without a reference of their own, so they are good only while the rows keep those
// objects.
std::vector<HVORNOBJ> CObjectsListView::ObjectsToExport() const {
  std::vector<HVORNOBJ> objects;
  if (const ObjectRowData* pRecord = Model()->Record(m_nCurrent)) {
    objects.push_back(pRecord->m_hObject);
    return objects;
  }
  for (int row = 0; row < Model()->rowCount(); ++row) {
    if (const ObjectRowData* pRecord = Model()->Record(row)) objects.push_back(pRecord->m_hObject);
  }
  return objects;
}

void CObjectsListView::OnExportObjects() {
  std::vector<HVORNOBJ> objects = ObjectsToExport();
  if (objects.empty()) return;
  const QString path = AskFile(true, QStringLiteral("Export Selected Objects"));
  if (path.isEmpty()) return;
  QString failure;
  {
    CWaitCursor wait;
    // Rows listed from headers hold no fields yet.
    const VORNSTATUS status =
        VORNDbSyncReadBodies(Database(), objects.data(), static_cast<int32_t>(objects.size()));
    // VORN_E_NO_OBJECT does not stop the export. Any other negative status does, and ExportObjects
    // is then not called.
    failure = status < 0 && status != VORN_E_NO_OBJECT
                  ? QStringLiteral("Cannot read the objects to export.")
                  : ExportObjects(objects, path);
  }
  if (!failure.isEmpty()) ReportText(failure);
}

// Reads the file first and shows the plan. Saving starts only after the user accepts it, and then
// goes object by object, so a cancel midway keeps what was already saved.
void CObjectsListView::OnImportObjects() {
  const QString path = AskFile(false, QStringLiteral("Import Objects"));
  if (path.isEmpty()) return;
  CObjectImport import;
  QString failure;
  {
    CWaitCursor wait;
    failure = import.Read(Database(), path);
  }
  if (!failure.isEmpty()) return ReportText(failure);
  const size_t count = import.Items().size();
  if (count == 0) {
    CMessageHelper::Show(QStringLiteral("The file holds no objects."), eMsgInformation);
    return;
  }
  CImportObjectsDlg plan(import.Items(), CMessageHelper::MainWindow());
  if (plan.exec() != QDialog::Accepted) return;

  QProgressDialog progress(QStringLiteral("Importing objects..."), QStringLiteral("Cancel"), 0,
                           static_cast<int>(count), CMessageHelper::MainWindow());
  progress.setWindowTitle(QStringLiteral("Import Objects"));
  // For a modal progress dialog, setValue processes pending events. That is how a click on Cancel
  // reaches wasCanceled inside the loop.
  progress.setWindowModality(Qt::WindowModal);
  // Shows the dialog at once instead of after Qt's default delay.
  progress.setMinimumDuration(0);
  QStringList refused;
  size_t done = 0;
  // A cancel takes effect between objects, never in the middle of one. Afterwards done holds the
  // number of objects tried, which the summary needs.
  for (; done < count && !progress.wasCanceled(); ++done) {
    progress.setValue(static_cast<int>(done));
    const QString text = import.Save(done);
    // A refusal is collected and the loop goes on with the next object.
    if (!text.isEmpty()) refused.push_back(text);
  }
  // Reaching the maximum resets and hides the dialog, also after a cancel, before the summary
  // appears.
  progress.setValue(static_cast<int>(count));
  // Refused objects are subtracted from those tried: of 10 objects, a cancel after 6 with 2
  // refused gives "Imported 4 of 10 objects."
  QString summary = QStringLiteral("Imported %1 of %2 objects.")
                        .arg(static_cast<int>(done) - refused.size())
                        .arg(static_cast<int>(count));
  if (!refused.isEmpty()) {
    // One refusal is enough to turn the summary into an error report that lists each refusal's
    // text.
    ReportText(summary + QStringLiteral("\n\n") + refused.join(QStringLiteral("\n\n")));
    return;
  }
  CMessageHelper::Show(summary, eMsgInformation);
}
