#pragma once
// The pictures of the program's window for the user manual.  The main window is driven
// as a user drives it: buttons clicked, file dialogs answered through TShotDialogs, the
// run advanced by the page's own tick a fixed number of times (never by a timer), and
// each picture grabbed once the layout has settled, so that two runs give the same
// pictures byte for byte.
#include <QString>

namespace k2::shots {

class TShotDialogs;

struct TShotFolders {
  QString Program;  // the program folder: the host, Default.kpf, Car, Judgement
  QString Work;     // an empty folder for the records and the module's files
  QString Out;      // where the pictures go
};

// Makes the five pictures (main.cpp names them) in `folders.Out`; throws TShotError
// naming what failed.
void ShootAll(const TShotFolders& folders, TShotDialogs& dialogs);

}  // namespace k2::shots
