// Processor identification texts from raw facts; reading the facts is up to each
// processor family's file.
#include "processor_identity.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace platform {

// Only some base families use the extended fields of leaf 1 EAX. For example, 0x00A00F11 has base
// family 15, extended family 10, base model 1, extended model 0 and stepping 1, which gives family
// 25, model 1, stepping 1.
ProcessorSignature decodeSignature(unsigned leaf0Ebx, unsigned leaf0Edx, unsigned leaf0Ecx,
                                   unsigned leaf1Eax) {
  ProcessorSignature signature{};
  // Each register holds four vendor characters, lowest byte first, so copying EBX, EDX and ECX in
  // that order spells the twelve-character name.
  memcpy(signature.vendor + 0, &leaf0Ebx, 4);
  memcpy(signature.vendor + 4, &leaf0Edx, 4);
  memcpy(signature.vendor + 8, &leaf0Ecx, 4);
  signature.vendor[12] = '\0';
  unsigned baseFamily = (leaf1Eax >> 8) & 0xF;
  unsigned baseModel = (leaf1Eax >> 4) & 0xF;
  signature.stepping = leaf1Eax & 0xF;
  signature.family = baseFamily == 0xF ? baseFamily + ((leaf1Eax >> 20) & 0xFF) : baseFamily;
  // The extended model forms the high hex digit, whereas the extended family is added. 0x000906EA
  // has family 6, base model 0xE and extended model 9, so the model is 0x9E, or 158.
  signature.model = (baseFamily == 0xF || baseFamily == 0x6) ? baseModel + (((leaf1Eax >> 16) & 0xF) << 4)
                                                              : baseModel;
  return signature;
}

bool formatProcessorFact(const ProcessorSignature& signature, const char* name, char* text,
                         size_t size) {
  if (strcmp(name, "PROCESSOR_IDENTIFIER") == 0) {
    // Every vendor other than GenuineIntel is reported as AMD64.
    const char* architecture = strcmp(signature.vendor, "GenuineIntel") == 0 ? "Intel64" : "AMD64";
    snprintf(text, size, "%s Family %u Model %u Stepping %u, %s", architecture, signature.family,
             signature.model, signature.stepping, signature.vendor);
  } else if (strcmp(name, "PROCESSOR_LEVEL") == 0) {
    snprintf(text, size, "%u", signature.family);
  } else if (strcmp(name, "PROCESSOR_REVISION") == 0) {
    // The masks keep each number to two digits, so the text has four: model 158 with stepping 10
    // gives "9e0a".
    snprintf(text, size, "%02x%02x", signature.model & 0xFF, signature.stepping & 0xFF);
  } else {
    return false;
  }
  return true;
}

namespace {

// The value of a "Key<tabs or spaces>: value" line, a number in decimal or 0x hex;
// -1 when it is none.
long fieldNumber(const char* value) {
  while (*value == ' ' || *value == '\t') ++value;
  char* end = nullptr;
  // Base 0 lets the prefix choose the radix, so "0xd08" is read as hex and "8" as decimal. Text
  // after the digits is ignored, while a value with no leading number, such as "AArch64", yields
  // -1.
  const long number = strtol(value, &end, 0);
  if (end == value || number < 0) return -1;
  return number;
}

}  // namespace

ArmProcessorId parseArmCpuinfo(const char* text) {
  ArmProcessorId processor{-1, -1, -1, -1, -1};
  struct Field {
    const char* key;
    long* value;
  };
  const Field fields[] = {{"CPU architecture", &processor.architecture},
                          {"CPU implementer", &processor.implementer},
                          {"CPU variant", &processor.variant},
                          {"CPU part", &processor.part},
                          {"CPU revision", &processor.revision}};
  bool inBlock = false;
  for (const char* line = text; *line;) {
    const char* lineEnd = strchr(line, '\n');
    const size_t length = lineEnd ? static_cast<size_t>(lineEnd - line) : strlen(line);
    // Empty lines before the first recognised field are passed over, so a leading block without
    // any of these keys does not end the search.
    if (length == 0 && inBlock) break;  // the first processor's block has ended
    for (const Field& field : fields) {
      const size_t keyLength = strlen(field.key);
      // The key is compared as a prefix; the colon test below then rejects longer keys that merely
      // begin with it.
      if (length <= keyLength || strncmp(line, field.key, keyLength) != 0) continue;
      const char* rest = line + keyLength;
      while (*rest == ' ' || *rest == '\t') ++rest;
      // The first number found for a field stays; later lines with the same key cannot replace it.
      if (*rest != ':' || *field.value != -1) continue;
      char value[32];
      // The colon lies within the line, so this cannot go below zero. "CPU revision\t: 3" has
      // length 16 and its colon at index 13, leaving the two characters " 3".
      const size_t valueLength = length - static_cast<size_t>(rest + 1 - line);
      // A value of 32 or more characters is skipped, leaving the field at -1.
      if (valueLength >= sizeof value) continue;
      memcpy(value, rest + 1, valueLength);
      value[valueLength] = '\0';
      *field.value = fieldNumber(value);
      inBlock = true;
    }
    if (!lineEnd) break;
    line = lineEnd + 1;
  }
  return processor;
}

bool formatArmProcessorFact(const ArmProcessorId& processor, const char* name, char* text,
                            size_t size) {
  if (strcmp(name, "PROCESSOR_IDENTIFIER") == 0) {
    if (processor.implementer < 0 && processor.part < 0) {
      snprintf(text, size, "unknown");
      return true;
    }
    char architecture[24] = "ARM";
    if (processor.architecture >= 0) snprintf(architecture, sizeof architecture, "ARMv%ld", processor.architecture);
    char implementer[32] = "";
    // Each optional piece carries its own leading space, so a missing one leaves no gap in the
    // joined text.
    if (processor.implementer >= 0) snprintf(implementer, sizeof implementer, " Implementer 0x%02lx", processor.implementer);
    char part[32] = "";
    if (processor.part >= 0) snprintf(part, sizeof part, " Part 0x%03lx", processor.part);
    snprintf(text, size, "%s%s%s", architecture, implementer, part);
  } else if (strcmp(name, "PROCESSOR_LEVEL") == 0) {
    if (processor.architecture < 0) return false;
    snprintf(text, size, "%ld", processor.architecture);
  } else if (strcmp(name, "PROCESSOR_REVISION") == 0) {
    if (processor.variant < 0 || processor.revision < 0) return false;
    snprintf(text, size, "r%ldp%ld", processor.variant, processor.revision);
  } else {
    return false;
  }
  return true;
}

}  // namespace platform
