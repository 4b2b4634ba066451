// Finding, reading and writing the selection file.
#include "selection_file.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "processor_family.h"

namespace bench {

const char* const selectionFolderName = "viterbi";
const char* const selectionFileName = "viterbi.txt";

void composePath(char* path, const char* folder, const char* name) {
  snprintf(path, selectionPathSize, "%s%c%s", folder, platform::pathSeparator, name);
}

int findSelectionFolder(char* selectionPath) {
  char appData[longestAppDataPath + 1];
  uint32_t length = platform::readLocalAppData(appData, sizeof appData);
  // The 239-byte buffer holds 238 characters and a terminator, so a reported length of 239 or more
  // is refused here, before the copy below relies on length + 1 bytes.
  if (length == 0 || length >= sizeof appData) {
    selectionPath[0] = '\0';
    return 0;
  }
  // Copied before the folder is looked up, so that a return of 1 already leaves the
  // application-data folder in selectionPath; a return of 2 overwrites it.
  memcpy(selectionPath, appData, length + 1);
  char folderPath[selectionPathSize];
  composePath(folderPath, appData, selectionFolderName);
  if (platform::lookUpEntry(folderPath) != platform::EntryKind::folder) return 1;
  memcpy(selectionPath, folderPath, strlen(folderPath) + 1);
  platform::setNormalAttributes(folderPath);
  return 2;
}

int readSelection(const char* path) {
  unsigned char b = 0;
  FILE* file = platform::openRegularFile(path, "rb+");
  if (!file) return -2;
  if (fread(&b, 1, 1, file) != 1) b = 0;
  fclose(file);
  unsigned char d = static_cast<unsigned char>(b - 0x30);  // a byte below '0' wraps and is refused
  // An empty file leaves b at 0, which wraps to 208, and the 'x' that writeSelection stores gives
  // 72; both exceed the highest digit and return -1.
  return d <= thisFamily().highestDigit ? d : -1;
}

int writeSelection(const char* path, int value) {
  if (value > thisFamily().highestDigit) return -1;
  FILE* file = platform::openRegularFile(path, "rb+");
  if (!file) return 0;
  unsigned char b = value < 0 ? 'x' : static_cast<unsigned char>('0' + value);
  fwrite(&b, 1, 1, file);
  fclose(file);
  return 1;
}

}  // namespace bench
