-- Hand-made rows with the values that are hard to carry over: quotes, blanks, line breaks,
-- NULLs, extreme amounts and dates. Each variant copies the first row of its table and changes
-- only what it is about.

-- material
INSERT INTO material (id, cislozakazky, kod, nazev, seriovecislo, cena, pocet, udaj1, udaj2,
                      sklad, sleva, vlozeno)
VALUES (1, 1001, 'KAB-001', 'Příliš žluťoučký kůň úpěl ďábelské ódy', 'SN-ABC-0001', 1250.5, 2,
        'ks', 'Skladem v Brně', 1, 0.5, '2019-03-05 09:05:07');

INSERT INTO material SELECT * FROM material WHERE id = 1;
UPDATE material SET id = 2, kod = 'O''Neil-1', nazev = 'Adaptér "Rychlonabíječka" O''Neil',
  seriovecislo = '"SN"''42', cena = -199.99, pocet = 1.5, udaj1 = '''', udaj2 = '""'
WHERE rowid = last_insert_rowid();

INSERT INTO material SELECT * FROM material WHERE id = 1;
UPDATE material SET id = 3, kod = '  KB-003  ', nazev = char(9) || 'Kabel USB-C' || char(13, 10),
  seriovecislo = ' ' || char(9) || ' ', cena = 0, pocet = 0.0001,
  udaj1 = 'řádek 1' || char(13, 10) || 'řádek 2', udaj2 = 'a' || char(10) || 'b'
WHERE rowid = last_insert_rowid();

INSERT INTO material SELECT * FROM material WHERE id = 1;
UPDATE material SET id = 4, kod = 'KR-004', nazev = '" Kryt "', seriovecislo = ' "SN 4" ',
  cena = 0.01, pocet = 1e20
WHERE rowid = last_insert_rowid();

INSERT INTO material SELECT * FROM material WHERE id = 1;
UPDATE material SET id = 5, kod = 'MAX-005', cena = CAST('9999999999999999.99' AS BLOB),
  pocet = 1.5e-7
WHERE rowid = last_insert_rowid();

INSERT INTO material SELECT * FROM material WHERE id = 1;
UPDATE material SET id = 6, kod = 'MIN-006', cena = CAST('-9999999999999999.99' AS BLOB),
  pocet = 1e15
WHERE rowid = last_insert_rowid();

INSERT INTO material SELECT * FROM material WHERE id = 1;
UPDATE material SET id = 7, kod = 'DR-007', cena = 3.5, pocet = 0.00009999
WHERE rowid = last_insert_rowid();

INSERT INTO material SELECT * FROM material WHERE id = 1;
UPDATE material SET id = 8, kod = 'PR-008', cena = 12.34, pocet = 1234567.891234567
WHERE rowid = last_insert_rowid();

INSERT INTO material SELECT * FROM material WHERE id = 1;
UPDATE material SET id = 9, kod = 'UNI-009', nazev = 'Kabel Ø 5 mm — 中文 ñ',
  udaj1 = '€ 100', udaj2 = 'Łódź 😀'
WHERE rowid = last_insert_rowid();

INSERT INTO material SELECT * FROM material WHERE id = 1;
UPDATE material SET id = 10, kod = 'NEG-010', cena = -0.01, pocet = -2.5
WHERE rowid = last_insert_rowid();

INSERT INTO material (id) VALUES (NULL);

INSERT INTO material SELECT * FROM material WHERE id = 1;
UPDATE material SET id = 12, cislozakazky = NULL, kod = '', nazev = '   ', seriovecislo = '',
  cena = NULL, pocet = NULL, udaj1 = '', udaj2 = ''
WHERE rowid = last_insert_rowid();

-- prematerial
INSERT INTO prematerial (id, kod, nazev, cena, udaj1, udaj2, skupina, aktivni)
VALUES (1, 'DIS-15', 'Displej 15,6" FHD matný', 2890, 'ks', 'Dodavatel: Elektro Žďár', 5, 1);

INSERT INTO prematerial SELECT * FROM prematerial WHERE id = 1;
UPDATE prematerial SET id = 2, kod = 'MAXM', nazev = 'Nejdražší díl O''Neil',
  cena = CAST('922337203685477.5807' AS BLOB)
WHERE rowid = last_insert_rowid();

INSERT INTO prematerial SELECT * FROM prematerial WHERE id = 1;
UPDATE prematerial SET id = 3, kod = 'MINM', nazev = 'Dobropis', 
  cena = CAST('-922337203685477.5808' AS BLOB)
WHERE rowid = last_insert_rowid();

INSERT INTO prematerial SELECT * FROM prematerial WHERE id = 1;
UPDATE prematerial SET id = 4, kod = 'SRB-4', nazev = 'Šroubek M2', cena = 0.0001
WHERE rowid = last_insert_rowid();

INSERT INTO prematerial SELECT * FROM prematerial WHERE id = 1;
UPDATE prematerial SET id = 5, kod = 'PAS-5', nazev = 'Pasta teplovodivá', cena = -15.5,
  udaj1 = char(9) || 'tuba 4 g' || char(9),
  udaj2 = 'Nanášet tence.' || char(13, 10) || 'Neskladovat pod 5 °C.' || char(13, 10)
WHERE rowid = last_insert_rowid();

INSERT INTO prematerial (id) VALUES (NULL);

INSERT INTO prematerial SELECT * FROM prematerial WHERE id = 1;
UPDATE prematerial SET id = 7, kod = 'CN-7', nazev = 'Konektor 中 — typ ñ', cena = 12.3456,
  udaj1 = '„Originál“ – balení'
WHERE rowid = last_insert_rowid();

INSERT INTO prematerial SELECT * FROM prematerial WHERE id = 1;
UPDATE prematerial SET id = 8, kod = 'BAT-8', nazev = 'Baterie 4400 mAh', cena = 100,
  udaj2 = ''
WHERE rowid = last_insert_rowid();

-- zakaznici
INSERT INTO zakaznici (id, nazevfirmy, jmeno, telefon, mobil, skype, email, icq, www, ulice,
                       obec, psc, ico, dico, pico, poznamka, udaj1, udaj2, udaj3, sleva,
                       vytvoreno, guid)
VALUES (1, 'Vortamex s.r.o.', 'Jan Novák', '+420 541 123 456', '+420 602 123 456', 'jan.novak',
        'jan.novak@vortamex.cz', 123456789, 'www.vortamex.cz', 'Údolní 15', 'Brno', '602 00',
        '25596641', 'CZ25596641', '0', 'Stálý zákazník', 'VIP', NULL, NULL, 5,
        '2018-02-01 10:00:00', '6F9619FF-8B86-D011-B42D-00C04FC964FF');

INSERT INTO zakaznici SELECT * FROM zakaznici WHERE id = 1;
UPDATE zakaznici SET id = 2, nazevfirmy = 'O''Neil & syn', jmeno = 'Patrick O''Neil', pico = '1',
  email = 'o''neil@example.com'
WHERE rowid = last_insert_rowid();

INSERT INTO zakaznici SELECT * FROM zakaznici WHERE id = 1;
UPDATE zakaznici SET id = 3, nazevfirmy = 'Kovo Třebíč', jmeno = 'Marie Dvořáková', pico = '00'
WHERE rowid = last_insert_rowid();

INSERT INTO zakaznici SELECT * FROM zakaznici WHERE id = 1;
UPDATE zakaznici SET id = 4, nazevfirmy = 'Elektro Žďár', jmeno = 'Petr Svoboda', pico = ' 0 '
WHERE rowid = last_insert_rowid();

INSERT INTO zakaznici SELECT * FROM zakaznici WHERE id = 1;
UPDATE zakaznici SET id = 5, nazevfirmy = 'Pekárna U Čápa', jmeno = 'Lucie Černá', pico = 'True'
WHERE rowid = last_insert_rowid();

INSERT INTO zakaznici SELECT * FROM zakaznici WHERE id = 1;
UPDATE zakaznici SET id = 6, nazevfirmy = 'Autodíly Hájek', jmeno = 'Tomáš Hájek',
  pico = 'False'
WHERE rowid = last_insert_rowid();

INSERT INTO zakaznici SELECT * FROM zakaznici WHERE id = 1;
UPDATE zakaznici SET id = 7, nazevfirmy = '', jmeno = 'Karel Veselý', pico = ''
WHERE rowid = last_insert_rowid();

INSERT INTO zakaznici (id) VALUES (NULL);

INSERT INTO zakaznici SELECT * FROM zakaznici WHERE id = 1;
UPDATE zakaznici SET id = 9, nazevfirmy = 'Stavby Kůň', jmeno = 'Jiří Kůň',
  pico = char(9) || '0' || char(13, 10)
WHERE rowid = last_insert_rowid();

INSERT INTO zakaznici SELECT * FROM zakaznici WHERE id = 1;
UPDATE zakaznici SET id = 10, nazevfirmy = 'Mlýn Ostrava', jmeno = 'Eva Mlynářová',
  pico = ' 1 ', psc = '73911 ', icq = NULL
WHERE rowid = last_insert_rowid();

INSERT INTO zakaznici SELECT * FROM zakaznici WHERE id = 1;
UPDATE zakaznici SET id = 11, nazevfirmy = 'Peña Import', jmeno = 'José Peña', pico = 'ano',
  poznamka = 'Dovozce z Číny (中国).' || char(13, 10) || 'Platí předem — vždy.',
  udaj3 = '中文'
WHERE rowid = last_insert_rowid();

INSERT INTO zakaznici SELECT * FROM zakaznici WHERE id = 1;
UPDATE zakaznici SET id = 12, nazevfirmy = '  "Firma" Bílý  ', jmeno = char(9) || 'Eva' || char(9),
  telefon = '   ', ulice = 'Nám. Míru 1' || char(10), pico = NULL,
  poznamka = 'Řekl: "Přijdu zítra."' || char(13, 10) || 'Nepřišel.' || char(13, 10) || '  ',
  udaj2 = ' '''' '
WHERE rowid = last_insert_rowid();

-- users
INSERT INTO users (userid, uzivatel, heslo, typ, pridan, udaj1, udaj2, aktivni,
                   posledniprihlaseni)
VALUES (1, 'admin', 'heslo123', 0, '2018-03-01 08:15:00', 'Správce', NULL, 1,
        '2024-05-06 07:30:15.123');

INSERT INTO users SELECT * FROM users WHERE userid = 1;
UPDATE users SET userid = 2, uzivatel = 'technik', heslo = 'servis', typ = 1,
  pridan = '2019-12-31', udaj1 = 'Dílna'
WHERE rowid = last_insert_rowid();

INSERT INTO users SELECT * FROM users WHERE userid = 1;
UPDATE users SET userid = 3, uzivatel = 'Jiří Šťastný', heslo = 'a''b"c', typ = 2,
  pridan = '2020-02-29 00:00:00', udaj1 = 'Příjem'
WHERE rowid = last_insert_rowid();

INSERT INTO users SELECT * FROM users WHERE userid = 1;
UPDATE users SET userid = 4, uzivatel = 'O''Neil', heslo = ' mezera ', typ = 1,
  pridan = '2021-07-04 09:05:07'
WHERE rowid = last_insert_rowid();

INSERT INTO users SELECT * FROM users WHERE userid = 1;
UPDATE users SET userid = 5, uzivatel = 'noční', typ = 1, pridan = '2022-11-30 23:59:59.997'
WHERE rowid = last_insert_rowid();

INSERT INTO users SELECT * FROM users WHERE userid = 1;
UPDATE users SET userid = 6, uzivatel = 'historie', typ = 255, pridan = '1753-01-01 00:00:00'
WHERE rowid = last_insert_rowid();

INSERT INTO users (userid) VALUES (NULL);

INSERT INTO users SELECT * FROM users WHERE userid = 1;
UPDATE users SET userid = 8, uzivatel = 'půlnoc', typ = 2, pridan = '2023-01-02 00:00:00.003',
  udaj1 = '', udaj2 = char(9)
WHERE rowid = last_insert_rowid();

-- opravy
INSERT INTO opravy (cislozakazky, datumprijeti, datumovereni, datumodeslani, datumprijetizpet,
  datumzhotoveni, datumpredani, druhzbozi, prislusenstvi, stav, seriovecislo, vadadlezakaznika,
  prijal, provedl, zakaznikjmeno, zakaznikkontakt, vysledek, poznamka, popispraci,
  internipoznamka, cenaprace, vadaoverena, pozadovanereseni, vyrizenidodnu, predatumzhotoveni,
  log, aktstav, precena, udaj1, udaj2, udaj3, udaj4, udaj5, naklady, reklamace, datumprodeje,
  datumdodavateli, datumoddodavatele, cislodokladu, nazevdodavatele, dodacilist, rma,
  zpusobvyrizenid, noveseriovecislo, iddletypu, externiodkaz, idzakaznika, priorita, zaruka,
  nakupnicena, datumexpirace, zmeneno, objem, kontrolnisoucet)
VALUES (1001, '2019-03-05 09:05:07', '2019-03-06 14:30:00', '2019-03-07 10:15:00',
  '2019-03-20 16:45:00', '2019-03-21 11:00:00', '2019-03-22 17:20:30', 'Notebook Lenovo T480',
  'nabíječka, brašna', 'Předáno', 'PF-1A2B3C', 'Nejde zapnout, bliká dioda.', 'Novák', 'Hájek',
  'Jan Novák', '+420 602 123 456', 'Vyměněna základní deska.', 'Zákazník spěchá.',
  'Diagnostika, výměna desky, test 24 h.', 'Deska objednána u dodavatele.', 2450.5, 1,
  'Oprava v záruce', 14, '2019-03-19 00:00:00',
  '5.3.2019 přijato' || char(13, 10) || '21.3.2019 hotovo', 'hotovo', 2965.105, 'A', 'B', NULL,
  NULL, 'sklad 2', 830.75, 0, '2018-11-20 00:00:00', '2019-03-08 08:00:00',
  '2019-03-18 12:00:00', 'FV-2019-0042', 'Elektro Žďár', 'DL-7781', 'RMA-5521',
  'Výměna dílu', 'PF-9Z8Y7X', 1, 'https://servis.vortamex.cz/zakazka/1001', 1, 2, 1, 1200.25,
  '2021-03-22', '2019-03-22 17:20:30.123', 3, 9007199254740993);

INSERT INTO opravy SELECT * FROM opravy WHERE cislozakazky = 1001;
UPDATE opravy SET cislozakazky = 1002, datumprijeti = '2019-05-06', datumovereni = '2019-05-07',
  datumodeslani = '2019-05-06 00:00:00', datumprijetizpet = '2019-05-20',
  datumzhotoveni = '2019-05-21 00:00:00', datumpredani = '2019-05-22',
  cenaprace = CAST('922337203685477.5807' AS BLOB), stav = 'Převzato'
WHERE rowid = last_insert_rowid();

INSERT INTO opravy SELECT * FROM opravy WHERE cislozakazky = 1001;
UPDATE opravy SET cislozakazky = 1003, cenaprace = CAST('-922337203685477.5808' AS BLOB),
  naklady = -3.7, reklamace = 1, precena = 12.34567, stav = 'Reklamace'
WHERE rowid = last_insert_rowid();

INSERT INTO opravy SELECT * FROM opravy WHERE cislozakazky = 1001;
UPDATE opravy SET cislozakazky = 1004, naklady = 12.99, precena = -0.00006, cenaprace = -150.25
WHERE rowid = last_insert_rowid();

INSERT INTO opravy SELECT * FROM opravy WHERE cislozakazky = 1001;
UPDATE opravy SET cislozakazky = 1005, naklady = -0.5,
  precena = CAST('9999999999999.99999' AS BLOB), cenaprace = 0.0001
WHERE rowid = last_insert_rowid();

INSERT INTO opravy SELECT * FROM opravy WHERE cislozakazky = 1001;
UPDATE opravy SET cislozakazky = 1006, naklady = 5, precena = 0.5, cenaprace = 1234.5678
WHERE rowid = last_insert_rowid();

INSERT INTO opravy (cislozakazky) VALUES (NULL);

INSERT INTO opravy SELECT * FROM opravy WHERE cislozakazky = 1001;
UPDATE opravy SET cislozakazky = 1008, druhzbozi = ' "Tablet" ', prislusenstvi = char(9) || 'kabel',
  stav = 'Čeká na díl  ', vadadlezakaznika = 'Zákazník píše: "Nefunguje ''nic''."',
  prijal = 'O''Neil', zakaznikjmeno = 'Patrick O''Neil',
  vysledek = 'Řádek 1' || char(13, 10) || 'Řádek 2' || char(10) || 'Řádek 3',
  poznamka = '中文 návod — ñ', popispraci = char(13, 10) || '  Výměna konektoru  ' || char(13, 10),
  internipoznamka = 'Příliš žluťoučký kůň úpěl ďábelské ódy „uvozovky“',
  log = 'řádek;1' || char(13, 10) || 'řádek,2' || char(13, 10) || '"konec"',
  externiodkaz = 'https://example.com/?q=a''b'
WHERE rowid = last_insert_rowid();

INSERT INTO opravy SELECT * FROM opravy WHERE cislozakazky = 1001;
UPDATE opravy SET cislozakazky = 1009, datumprijeti = '1753-01-01 00:00:00',
  datumpredani = '9999-12-31 23:59:59.997', datumodeslani = '1900-01-01 00:00:00',
  datumprijetizpet = '2079-06-06 23:59:00', naklady = 123456789012.75
WHERE rowid = last_insert_rowid();

INSERT INTO opravy SELECT * FROM opravy WHERE cislozakazky = 1001;
UPDATE opravy SET cislozakazky = 1010, naklady = 0.0001, precena = 0.00004, vyrizenidodnu = 0
WHERE rowid = last_insert_rowid();

INSERT INTO opravy SELECT * FROM opravy WHERE cislozakazky = 1001;
UPDATE opravy SET cislozakazky = 1011, vadaoverena = 0, reklamace = 0, vyrizenidodnu = -1,
  iddletypu = 0, naklady = 0
WHERE rowid = last_insert_rowid();

INSERT INTO opravy SELECT * FROM opravy WHERE cislozakazky = 1001;
UPDATE opravy SET cislozakazky = 1012, druhzbozi = '', prislusenstvi = '   ', stav = '',
  seriovecislo = ' ', vadadlezakaznika = '', prijal = '', provedl = '', zakaznikjmeno = '',
  zakaznikkontakt = char(9), vysledek = '', poznamka = '', popispraci = '',
  internipoznamka = '', udaj1 = '', udaj5 = '', externiodkaz = ''
WHERE rowid = last_insert_rowid();

INSERT INTO opravy SELECT * FROM opravy WHERE cislozakazky = 1001;
UPDATE opravy SET cislozakazky = 1013, datumprijeti = '2020-01-01 00:00:00.003',
  datumovereni = '2020-01-01 12:00:00', datumzhotoveni = '2020-01-02 00:00:01',
  datumpredani = '2020-01-03 23:59:59'
WHERE rowid = last_insert_rowid();

INSERT INTO opravy SELECT * FROM opravy WHERE cislozakazky = 1001;
UPDATE opravy SET cislozakazky = 1014, naklady = 1e15, precena = -1234.56786,
  cenaprace = -0.0001
WHERE rowid = last_insert_rowid();
