// Rows that tell apart the ways of reading a table: long values, NULLs and empty texts.
#include "tests/support/reading_fixture.h"

namespace vx {

std::string readingFixtureSql() {
  // 30,000 of each: over 32 KiB in UTF-16, so the driver hands them over in pieces. varchar and
  // text take what CP1250 holds; nvarchar and ntext any character.
  const std::string narrow = "replace(hex(zeroblob(30000)), '00', 'ř\"''x')";
  const std::string wide = "replace(hex(zeroblob(30000)), '00', 'ž中😀''')";
  return
      // material: nvarchar(max) udaj2 before sklad, sleva, vlozeno.
      "insert into material (id, cislozakazky, kod, nazev, seriovecislo, cena, pocet, udaj1, "
      "udaj2, sklad, sleva, vlozeno) values (90001, 1, 'L', 'dlouhý', 'S', 1.5, 2.5, 'u', " +
      wide +
      ", 3, 0.25, '2020-02-29 23:59:59'),"
      "(90002, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
      "(90003, 0, '', '', '', 0, 0, '', '', 0, 0, '1900-01-01 00:00:00');"
      // prematerial: text udaj2 before skupina, aktivni.
      "insert into prematerial values (90001, 'L', 'dlouhý', 12.3456, 'u', " +
      narrow +
      ", 7, 1),"
      "(90002, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
      "(90003, '', '', 0, '', '', 0, 0);"
      // zakaznici: ntext poznamka and nvarchar(max) udaj3 among short columns.
      "insert into zakaznici values (90001, 'F', 'J', 't', 'm', 's', 'e', 1, 'w', 'u', 'o', "
      "'12345', 'i', 'd', 'p', " +
      wide + ", 'a', 'b', " + wide +
      ", 12.5, '2021-06-01 08:00:00', '6F9619FF-8B86-D011-B42D-00C04FC964FF'),"
      "(90002, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
      "(90003, '', '', '', '', '', '', 0, '', '', '', '', '', '', '', '', '', '', '', 0, "
      "'1900-01-01 00:00:00', '00000000-0000-0000-0000-000000000000');"
      // users: every column short, read in blocks.
      "insert into users values (90002, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
      "(90003, '', '', 0, '1900-01-01 00:00:00', '', '', 0, '1900-01-01 00:00:00.000');"
      // opravy: six long columns spread among 48 short ones.
      "insert into opravy (cislozakazky, druhzbozi, vadadlezakaznika, prijal, vysledek, poznamka, "
      "popispraci, internipoznamka, cenaprace, log, aktstav, externiodkaz, kontrolnisoucet) "
      "values (90001, 'd', " +
      wide + ", 'p', " + wide + ", " + wide + ", " + wide + ", " + narrow + ", 99.99, " + wide +
      ", 'a', 'x', 1234567890123);"
      "insert into opravy (cislozakazky) values (90002);"
      "insert into opravy (cislozakazky, druhzbozi, prislusenstvi, stav, seriovecislo, "
      "vadadlezakaznika, prijal, provedl, zakaznikjmeno, zakaznikkontakt, vysledek, poznamka, "
      "popispraci, internipoznamka, pozadovanereseni, log, aktstav, udaj1, udaj2, udaj3, udaj4, "
      "udaj5, cislodokladu, nazevdodavatele, dodacilist, rma, zpusobvyrizenid, noveseriovecislo, "
      "externiodkaz) values (90003, '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', "
      "'', '', '', '', '', '', '', '', '', '', '', '', '');";
}

}  // namespace vx
