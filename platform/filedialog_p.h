#pragma once
// Private to platform/*.cpp: what the dialog service's file dialogs and the form host's
// file dialog share.
#include <QStringList>

#include <string>

namespace rs {

// The class library's filter text as Qt's name filters ("JPEG (*.jpg *.jpeg)", one each).
QStringList QtNameFilters(const std::string& Filter);
// The folder a file dialog starts in: InitialDir, else the folder of FileName, else the
// current folder.
std::string FileDialogStartFolder(const std::string& InitialDir, const std::string& FileName);

} // namespace rs
