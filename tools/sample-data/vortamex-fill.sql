-- Plausible rows for the five tables, as many as the parameters @material, @prematerial,
-- @zakaznici, @users and @opravy ask for. Values come from the row number by a fixed hash, so
-- the same counts always give the same rows. Generated keys start at 101 (opravy at 2001),
-- above the hand-made rows.

CREATE TEMP TABLE t_jmena (i INTEGER PRIMARY KEY, v TEXT);
INSERT INTO t_jmena (v) VALUES ('Jan'), ('Petr'), ('Jana'), ('Marie'), ('Tomáš'), ('Lucie'),
  ('Jiří'), ('Eva'), ('Pavel'), ('Kateřina'), ('Martin'), ('Lenka'), ('Zdeněk'), ('Hana'),
  ('Václav'), ('Věra'), ('Miloš'), ('Božena'), ('Ondřej'), ('Šárka');
CREATE TEMP TABLE t_prijmeni (i INTEGER PRIMARY KEY, v TEXT);
INSERT INTO t_prijmeni (v) VALUES ('Novák'), ('Svoboda'), ('Novotný'), ('Dvořák'), ('Černý'),
  ('Procházka'), ('Kučera'), ('Veselý'), ('Horák'), ('Němec'), ('Pokorný'), ('Marek'),
  ('Pospíšil'), ('Hájek'), ('Jelínek'), ('Růžička'), ('Beneš'), ('Fiala'), ('Sedláček'),
  ('Doležal');
CREATE TEMP TABLE t_obce (i INTEGER PRIMARY KEY, v TEXT, psc TEXT, tel TEXT);
INSERT INTO t_obce (v, psc, tel) VALUES ('Praha', '110 00', '2'), ('Brno', '602 00', '54'),
  ('Ostrava', '702 00', '59'), ('Plzeň', '301 00', '37'), ('Liberec', '460 01', '48'),
  ('Olomouc', '779 00', '58'), ('České Budějovice', '370 01', '38'),
  ('Hradec Králové', '500 02', '49'), ('Ústí nad Labem', '400 01', '47'),
  ('Pardubice', '530 02', '46'), ('Zlín', '760 01', '57'), ('Jihlava', '586 01', '56'),
  ('Žďár nad Sázavou', '591 01', '566'), ('Třebíč', '674 01', '568'), ('Kutná Hora', '284 01', '327');
CREATE TEMP TABLE t_ulice (i INTEGER PRIMARY KEY, v TEXT);
INSERT INTO t_ulice (v) VALUES ('Hlavní'), ('Nádražní'), ('Školní'), ('Husova'), ('Masarykova'),
  ('Komenského'), ('Palackého'), ('Tyršova'), ('Žižkova'), ('Lidická'), ('Zahradní'), ('Polní'),
  ('Krátká'), ('Dlouhá'), ('Sokolská');
CREATE TEMP TABLE t_zbozi (i INTEGER PRIMARY KEY, v TEXT, typ INTEGER);
INSERT INTO t_zbozi (v, typ) VALUES ('Notebook', 1), ('Mobilní telefon', 2), ('Tiskárna', 3),
  ('Tablet', 4), ('Monitor', 5), ('Stolní počítač', 6), ('Herní konzole', 6), ('Chytré hodinky', 2),
  ('Router', 6), ('Fotoaparát', 6);
CREATE TEMP TABLE t_znacky (i INTEGER PRIMARY KEY, v TEXT);
INSERT INTO t_znacky (v) VALUES ('Lenovo'), ('HP'), ('Dell'), ('Acer'), ('Asus'), ('Samsung'),
  ('Apple'), ('Xiaomi'), ('Canon'), ('Epson');
CREATE TEMP TABLE t_dily (i INTEGER PRIMARY KEY, kod TEXT, v TEXT, jednotka TEXT);
INSERT INTO t_dily (kod, v, jednotka) VALUES ('DIS', 'Displej', 'ks'), ('BAT', 'Baterie', 'ks'),
  ('KLV', 'Klávesnice', 'ks'), ('NAB', 'Nabíječka', 'ks'), ('KON', 'Konektor napájení', 'ks'),
  ('VEN', 'Ventilátor', 'ks'), ('PAS', 'Teplovodivá pasta', 'g'), ('KAB', 'Kabel plochý', 'm'),
  ('SSD', 'Disk SSD 512 GB', 'ks'), ('RAM', 'Paměť 8 GB', 'ks'), ('ZDR', 'Zdroj 65 W', 'ks'),
  ('PNT', 'Pant displeje', 'pár'), ('SKL', 'Ochranné sklo', 'ks'), ('TON', 'Toner černý', 'ks'),
  ('VAL', 'Válec fixační', 'ks'), ('SRB', 'Šroubky sada', 'bal.'), ('TLC', 'Tlačítko', 'ks'),
  ('REP', 'Reproduktor', 'ks'), ('MIK', 'Mikrofon', 'ks'), ('DES', 'Základní deska', 'ks');
CREATE TEMP TABLE t_stavy (i INTEGER PRIMARY KEY, v TEXT, hotovo INTEGER);
INSERT INTO t_stavy (v, hotovo) VALUES ('Přijato', 0), ('V opravě', 0), ('Čeká na díl', 0),
  ('Odesláno dodavateli', 0), ('Hotovo', 1), ('Předáno', 1), ('Předáno', 1), ('Zamítnuto', 1);
CREATE TEMP TABLE t_vady (i INTEGER PRIMARY KEY, v TEXT);
INSERT INTO t_vady (v) VALUES ('Nejde zapnout'), ('Nenabíjí'), ('Prasklý displej'),
  ('Nefunguje klávesnice'), ('Přehřívá se'), ('Tiskne šmouhy'), ('Nenačte systém'),
  ('Vytopený přístroj'), ('Nefunguje zvuk'), ('Občas se restartuje');
CREATE TEMP TABLE t_prace (i INTEGER PRIMARY KEY, v TEXT);
INSERT INTO t_prace (v) VALUES ('Diagnostika'), ('Výměna dílu'), ('Čištění a výměna pasty'),
  ('Reinstalace systému'), ('Oprava konektoru'), ('Záruční výměna'), ('Kalibrace'),
  ('Aktualizace firmwaru');

-- h and g: two independent hashes of the row number; each column takes its own slice of them.
INSERT INTO material (id, cislozakazky, kod, nazev, seriovecislo, cena, pocet, udaj1, udaj2,
                      sklad, sleva, vlozeno)
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < @material),
r AS (SELECT x, (x * 2654435761) % 4294967291 AS h, (x * 40503 + 7) % 1000003 AS g
      FROM n WHERE x <= @material)
SELECT 100 + x,
  CASE WHEN h % 29 = 0 OR @opravy < 1 THEN NULL ELSE 2001 + (h / 7) % @opravy END,
  printf('%s-%05d', (SELECT kod FROM t_dily WHERE i = 1 + h % 20), x % 100000),
  (SELECT v FROM t_dily WHERE i = 1 + h % 20)
    || CASE WHEN h % 3 = 0 THEN '' ELSE ' ' || (SELECT v FROM t_znacky WHERE i = 1 + g % 10) END,
  CASE WHEN h % 11 = 0 THEN NULL ELSE printf('SN%08X', h) END,
  CASE WHEN h % 31 = 0 THEN NULL ELSE ((h / 13) % 500000 - 10000) / 100.0 END,
  CASE WHEN h % 37 = 0 THEN NULL WHEN h % 7 = 0 THEN (g % 1000) / 1000.0 ELSE 1 + g % 10 END,
  CASE WHEN h % 13 = 0 THEN NULL ELSE (SELECT jednotka FROM t_dily WHERE i = 1 + h % 20) END,
  CASE WHEN g % 5 = 0 THEN 'Objednáno ' || date(2457023.5 + h % 3650) ELSE NULL END,
  h % 5, (g % 20) / 4.0,
  date(2457023.5 + h % 3650) || printf(' %02d:%02d:%02d', 7 + g % 11, h % 60, g % 60)
FROM r;

INSERT INTO prematerial (id, kod, nazev, cena, udaj1, udaj2, skupina, aktivni)
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < @prematerial),
r AS (SELECT x, (x * 2654435761) % 4294967291 AS h, (x * 40503 + 7) % 1000003 AS g
      FROM n WHERE x <= @prematerial)
SELECT 100 + x,
  printf('%s%04d', (SELECT kod FROM t_dily WHERE i = 1 + h % 20), x % 10000),
  (SELECT v FROM t_dily WHERE i = 1 + h % 20) || ' ' || (SELECT v FROM t_znacky WHERE i = 1 + g % 10),
  CASE WHEN h % 23 = 0 THEN NULL ELSE ((h / 17) % 10000000) / 10000.0 END,
  CASE WHEN h % 9 = 0 THEN NULL ELSE (SELECT jednotka FROM t_dily WHERE i = 1 + h % 20) END,
  CASE WHEN g % 4 = 0 THEN 'Dodací lhůta ' || (1 + g % 14) || ' dní' ELSE NULL END,
  1 + h % 6, CASE WHEN g % 10 = 0 THEN 0 ELSE 1 END
FROM r;

INSERT INTO zakaznici (id, nazevfirmy, jmeno, telefon, mobil, skype, email, icq, www, ulice, obec,
                       psc, ico, dico, pico, poznamka, udaj1, udaj2, udaj3, sleva, vytvoreno, guid)
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < @zakaznici),
r AS (SELECT x, (x * 2654435761) % 4294967291 AS h, (x * 40503 + 7) % 1000003 AS g,
             (SELECT v FROM t_jmena WHERE i = 1 + (x * 2654435761) % 4294967291 % 20) AS jm,
             (SELECT v FROM t_prijmeni WHERE i = 1 + (x * 40503 + 7) % 1000003 % 20) AS pr
      FROM n WHERE x <= @zakaznici)
SELECT 100 + x,
  CASE WHEN h % 3 = 0 THEN pr || ' ' || CASE g % 3 WHEN 0 THEN 's.r.o.' WHEN 1 THEN 'a.s.'
       ELSE 'a syn' END ELSE NULL END,
  jm || ' ' || pr,
  CASE WHEN h % 4 = 0 THEN NULL
       ELSE '+420 ' || (SELECT tel FROM t_obce WHERE i = 1 + g % 15) || printf(' %06d', h % 1000000) END,
  CASE WHEN h % 7 = 0 THEN NULL ELSE printf('+420 %03d %03d %03d', 601 + g % 190, h % 1000, g % 1000) END,
  CASE WHEN h % 5 = 0 THEN 'live:' || lower(pr) || x ELSE NULL END,
  CASE WHEN h % 6 = 0 THEN NULL ELSE 'zakaznik' || x || '@example.cz' END,
  CASE WHEN h % 17 = 0 THEN 100000 + h % 900000000 ELSE NULL END,
  CASE WHEN h % 8 = 0 THEN 'www.firma' || x || '.cz' ELSE NULL END,
  (SELECT v FROM t_ulice WHERE i = 1 + h % 15) || ' ' || (1 + g % 120),
  (SELECT v FROM t_obce WHERE i = 1 + g % 15),
  (SELECT psc FROM t_obce WHERE i = 1 + g % 15),
  CASE WHEN h % 3 = 0 THEN printf('%08d', h % 100000000) ELSE NULL END,
  CASE WHEN h % 3 = 0 THEN printf('CZ%08d', h % 100000000) ELSE NULL END,
  CASE h % 10 WHEN 0 THEN '1' WHEN 1 THEN NULL ELSE '0' END,
  CASE WHEN g % 9 = 0 THEN 'Platí hotově.' || char(13, 10) || 'Volat odpoledne.' ELSE NULL END,
  NULL, NULL, NULL,
  CASE WHEN g % 4 = 0 THEN (g % 16) ELSE NULL END,
  date(2457023.5 + h % 3650) || printf(' %02d:%02d:00', 8 + g % 9, h % 60),
  printf('%08X-%04X-4%03X-A%03X-%012X', h, g % 65536, h % 4096, g % 4096, h * 4099 + g)
FROM r;

INSERT INTO users (userid, uzivatel, heslo, typ, pridan, udaj1, udaj2, aktivni, posledniprihlaseni)
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < @users),
r AS (SELECT x, (x * 2654435761) % 4294967291 AS h, (x * 40503 + 7) % 1000003 AS g
      FROM n WHERE x <= @users)
SELECT 100 + x,
  lower((SELECT v FROM t_prijmeni WHERE i = 1 + g % 20)) || x,
  printf('h%07x', h % 268435456),
  h % 3,
  date(2457023.5 + h % 3650) || CASE WHEN g % 4 = 0 THEN ''
    ELSE printf(' %02d:%02d:%02d', 6 + g % 12, h % 60, g % 60) END,
  CASE WHEN h % 5 = 0 THEN NULL ELSE (SELECT v FROM t_jmena WHERE i = 1 + h % 20) END,
  CASE WHEN g % 7 = 0 THEN 'Pobočka ' || (SELECT v FROM t_obce WHERE i = 1 + h % 15) ELSE NULL END,
  CASE WHEN g % 9 = 0 THEN 0 ELSE 1 END,
  date(2459945.5 + h % 500) || printf(' %02d:%02d:%02d.%03d', 7 + g % 12, h % 60, g % 60, h % 1000)
FROM r;

INSERT INTO opravy (cislozakazky, datumprijeti, datumovereni, datumodeslani, datumprijetizpet,
  datumzhotoveni, datumpredani, druhzbozi, prislusenstvi, stav, seriovecislo, vadadlezakaznika,
  prijal, provedl, zakaznikjmeno, zakaznikkontakt, vysledek, poznamka, popispraci,
  internipoznamka, cenaprace, vadaoverena, pozadovanereseni, vyrizenidodnu, predatumzhotoveni,
  log, aktstav, precena, udaj1, udaj2, udaj3, udaj4, udaj5, naklady, reklamace, datumprodeje,
  datumdodavateli, datumoddodavatele, cislodokladu, nazevdodavatele, dodacilist, rma,
  zpusobvyrizenid, noveseriovecislo, iddletypu, externiodkaz, idzakaznika, priorita, zaruka,
  nakupnicena, datumexpirace, zmeneno, objem, kontrolnisoucet)
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < @opravy),
r AS (SELECT x, h, g, 2457023.5 + h % 3650 AS d, s.v AS stav, s.hotovo AS hotovo,
             z.v AS zbozi, z.typ AS typ, (h / 3) % 5 = 0 AS dodavatel,
             (SELECT v FROM t_jmena WHERE i = 1 + g % 20) || ' '
               || (SELECT v FROM t_prijmeni WHERE i = 1 + h % 20) AS zakaznik
      FROM (SELECT x, (x * 2654435761) % 4294967291 AS h, (x * 40503 + 7) % 1000003 AS g
            FROM n WHERE x <= @opravy)
      JOIN t_stavy s ON s.i = 1 + h % 8
      JOIN t_zbozi z ON z.i = 1 + g % 10)
SELECT 2000 + x,
  date(d) || printf(' %02d:%02d:%02d', 8 + g % 9, h % 60, g % 60),
  CASE WHEN h % 6 = 0 THEN NULL ELSE date(d + 1) || printf(' %02d:%02d:00', 9 + h % 8, g % 60) END,
  CASE WHEN dodavatel THEN date(d + 2) || printf(' %02d:%02d:00', 10 + g % 6, h % 60) END,
  CASE WHEN dodavatel AND hotovo THEN date(d + 12) || ' 14:00:00' END,
  CASE WHEN hotovo THEN date(d + 3 + g % 20) || printf(' %02d:%02d:%02d', 9 + h % 8, g % 60, h % 60) END,
  CASE WHEN hotovo AND h % 4 <> 0 THEN date(d + 5 + g % 20) END,
  zbozi || ' ' || (SELECT v FROM t_znacky WHERE i = 1 + h % 10),
  CASE g % 4 WHEN 0 THEN NULL WHEN 1 THEN 'nabíječka' WHEN 2 THEN 'nabíječka, obal' ELSE 'bez příslušenství' END,
  stav,
  printf('%s%06d', char(65 + h % 26, 65 + g % 26), g),
  (SELECT v FROM t_vady WHERE i = 1 + (h / 11) % 10) || CASE WHEN g % 3 = 0 THEN '.' ELSE
    ', ' || lower((SELECT v FROM t_vady WHERE i = 1 + g % 10)) || '.' END,
  (SELECT v FROM t_prijmeni WHERE i = 1 + g % 5),
  CASE WHEN hotovo THEN (SELECT v FROM t_prijmeni WHERE i = 6 + h % 5) END,
  zakaznik,
  printf('+420 %03d %03d %03d', 601 + g % 190, h % 1000, g % 1000),
  CASE WHEN hotovo THEN (SELECT v FROM t_prace WHERE i = 1 + h % 8) || ' provedena.' END,
  CASE WHEN h % 10 = 0 THEN 'Zákazník volal ' || date(d + 2) || '.' END,
  CASE WHEN hotovo THEN (SELECT v FROM t_prace WHERE i = 1 + g % 8) || char(13, 10)
    || (SELECT v FROM t_prace WHERE i = 1 + h % 8) END,
  CASE WHEN g % 12 = 0 THEN 'Zkontrolovat ' || lower(zbozi) || ' před předáním.' END,
  CASE WHEN h % 19 = 0 THEN NULL ELSE ((h / 5) % 800000) / 100.0 END,
  CASE WHEN h % 6 = 0 THEN NULL ELSE (g % 5 <> 0) END,
  CASE (h / 7) % 4 WHEN 0 THEN 'Oprava' WHEN 1 THEN 'Oprava v záruce' WHEN 2 THEN 'Výměna kusu'
    ELSE NULL END,
  CASE WHEN hotovo THEN 3 + g % 20 END,
  CASE WHEN h % 3 = 0 THEN NULL ELSE date(d + 7) END,
  date(d) || ' přijato' || CASE WHEN hotovo THEN char(13, 10) || date(d + 3 + g % 20) || ' hotovo' ELSE '' END,
  CASE WHEN hotovo THEN 'hotovo' ELSE 'otevřeno' END,
  CASE WHEN h % 21 = 0 THEN NULL ELSE ((h / 23) % 100000000) / 100000.0 END,
  CASE WHEN g % 8 = 0 THEN 'A' END, NULL, NULL, NULL,
  CASE WHEN h % 14 = 0 THEN 'sklad ' || (1 + g % 3) END,
  CASE WHEN h % 9 = 0 THEN NULL ELSE ((g * 7) % 300000) / 100.0 - 50 END,
  CASE WHEN h % 10 = 0 THEN 1 ELSE 0 END,
  CASE WHEN g % 3 = 0 THEN date(d - 30 - h % 700) END,
  CASE WHEN dodavatel THEN date(d + 2) || ' 08:00:00' END,
  CASE WHEN dodavatel AND hotovo THEN date(d + 11) || ' 12:00:00' END,
  CASE WHEN hotovo THEN printf('FV-%d-%05d', 2015 + (h % 3650) / 365, x % 100000) END,
  CASE WHEN dodavatel THEN (SELECT v FROM t_znacky WHERE i = 1 + g % 10) || ' servis CZ' END,
  CASE WHEN dodavatel THEN printf('DL-%06d', g) END,
  CASE WHEN dodavatel THEN printf('RMA-%07d', h % 10000000) END,
  CASE WHEN hotovo THEN (SELECT v FROM t_prace WHERE i = 1 + g % 8) END,
  CASE WHEN (h / 3) % 10 = 0 THEN printf('%s%06d', char(65 + g % 26, 65 + h % 26), h % 1000000) END,
  CASE WHEN h % 25 = 0 THEN NULL ELSE typ END,
  CASE WHEN g % 6 = 0 THEN 'https://servis.vortamex.cz/zakazka/' || (2000 + x) END,
  CASE WHEN @zakaznici > 0 THEN 101 + h % @zakaznici END,
  h % 4, (h / 7) % 4 = 1, CASE WHEN g % 5 = 0 THEN (g % 10000) / 100.0 END,
  CASE WHEN hotovo THEN date(d + 730) END,
  date(d + 1) || printf(' %02d:%02d:%02d.%03d', 8 + g % 9, h % 60, g % 60, g % 1000),
  g % 1000, h * 1000003 + g
FROM r;

DROP TABLE t_jmena;
DROP TABLE t_prijmeni;
DROP TABLE t_obce;
DROP TABLE t_ulice;
DROP TABLE t_zbozi;
DROP TABLE t_znacky;
DROP TABLE t_dily;
DROP TABLE t_stavy;
DROP TABLE t_vady;
DROP TABLE t_prace;
