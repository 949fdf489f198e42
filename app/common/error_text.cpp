// The texts of the Error report.
#include "app/common/error_text.h"

#include "export/transfer_map.h"
#include "platform/base/unicode.h"
#include "platform/locale/code_page.h"
#include "platform/locale/letter_case.h"
#include "platform/locale/regional_settings.h"
#include "platform/os/files.h"

namespace vx {

namespace {

// Bytes of the first character of valid UTF-8 text.
std::size_t firstCharacterSize(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t i = 0;
  if (static_cast<unsigned char>(s[0]) < 0x80) return 1;
  // decodeUtf8 moves i past the character it reads, so i ends as that character's length in bytes.
  unicode::decodeUtf8(s, i);
  return i;
}

}  // namespace

std::string applicationTitle(std::string_view executablePath) {
  std::string name = files::fromPath(files::toPath(executablePath).filename());
  // The cut is at the first dot, not at the extension: "Export.v2.exe" becomes "Export", and a
  // name that starts with a dot becomes empty.
  if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  std::string checked;
  // Broken bytes are replaced before the split, because firstCharacterSize counts on valid UTF-8.
  unicode::appendCheckedUtf8(checked, name);
  const std::size_t first = firstCharacterSize(checked);
  // Splitting by the character's size keeps a multi-byte first letter whole: "ŘADA" has a first
  // character of 2 bytes and gives "Řada".
  return checked.substr(0, first) + toLowerUtf8(std::string_view(checked).substr(first));
}

std::string errorReportText(std::string_view message) {
  // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass as
  // 46 or lower, so a message ending in "á" would lose its dot. By the rule "Chyba!" (33) stays as
  // it is, while "Chyba?" (63) becomes "Chyba?.".
  if (message.empty() || static_cast<unsigned char>(message.back()) <= 46)
    return std::string(message);
  return std::string(message) + '.';
}

std::u16string errorReportText(std::u16string_view message) {
  // char16_t is unsigned, so this comparison needs no cast.
  if (message.empty() || message.back() <= 46) return std::u16string(message);
  return std::u16string(message) + u'.';
}

std::string messageForDisplay(std::string_view bytes) {
  // UTF-8 is tried first because ANSI text with accented letters seldom forms valid UTF-8, while
  // the ANSI reading would garble text that is already UTF-8.
  if (unicode::isValidUtf8(bytes)) return std::string(bytes);
  try {
    return ansiToUtf8(bytes, processRegionalSettings().ansiCodePage);
  } catch (...) {
    std::string checked;  // an unsupported code page: the replacement characters will do
    unicode::appendCheckedUtf8(checked, bytes);
    return checked;
  }
}

std::string failureSentence(FailureKind kind) {
  switch (kind) {
    case FailureKind::LoginRefused:
      return "Server odmítl přihlášení: zkontrolujte jméno a heslo v nastavení připojení, nebo "
             "zda je povoleno přihlášení Windows.";
    case FailureKind::ServerNotFound:
      return "Server nebyl nalezen nebo neodpovídá: zkontrolujte v nastavení připojení název "
             "serveru, název instance a port a ověřte, že server i služba SQL Server Browser "
             "běží a brána firewall připojení povoluje.";
    case FailureKind::ConnectionLost:
      return "Spojení se serverem se přerušilo: ověřte, že server běží a síť funguje, a zkuste "
             "to znovu.";
    case FailureKind::Timeout:
      return "Server neodpověděl včas: může být přetížený, nebo data právě zamyká jiný program; "
             "zkuste to znovu později.";
    case FailureKind::DatabaseNotAccessible:
      return "Databáze není přístupná: může být offline, nebo k ní přihlášení z nastavení "
             "připojení nemá přístup; ověřte její název, případně požádejte správce serveru o "
             "přístup.";
    case FailureKind::ObjectMissing:
      return "Ve zdrojové databázi chybí tabulka nebo sloupec, které export potřebuje: ověřte, že "
             "jste vybrali databázi programu vortamex v úplné a aktuální verzi.";
    case FailureKind::NoPermission:
      return "Přihlášení z nastavení připojení nemá právo číst tabulku: požádejte správce serveru "
             "o oprávnění SELECT ke zdrojové databázi.";
    case FailureKind::Other:
      // Leaves the switch for the empty result below, which errorMessage takes as "no sentence"
      // and then shows the error's text alone.
      break;
  }
  return {};
}

std::string failureSentence(const std::exception& e) {
  // The pointer form of the cast gives null for any other exception type, so only errors that
  // carry the driver's records are classified.
  const auto* odbc = dynamic_cast<const OdbcError*>(&e);
  return odbc ? failureSentence(failureKind(*odbc)) : std::string();
}

std::string errorMessage(const std::exception& e) {
  // Our own refusal: the shop reads it in Czech, as the row named after it.
  if (const auto* range = dynamic_cast<const WholeNumberOutOfRange*>(&e)) return range->czechText();
  const std::string sentence = failureSentence(e);
  const std::string text = messageForDisplay(e.what());
  // The technical text stays under the sentence, so the details of the error are not lost.
  return sentence.empty() ? text : sentence + "\n" + text;
}

std::string currentExceptionMessage() {
  try {
    // Rethrows the exception being handled so that the handlers below can sort it by type; with
    // none being handled, a bare throw ends the program through std::terminate.
    throw;
  } catch (const std::exception& e) {
    return errorMessage(e);
  } catch (...) {
    return kMsgUnknownError;
  }
}

}  // namespace vx
