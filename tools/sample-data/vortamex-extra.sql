-- Tables and views of the application that the export leaves behind.
CREATE TABLE nastaveni (
  klic varchar(50),
  hodnota "nvarchar(max)",
  zmeneno datetime
);

CREATE TABLE skupiny (
  id int,
  nazev nvarchar(100),
  nadrazena int,
  poradi smallint
);

CREATE TABLE typyzbozi (
  iddletypu int,
  nazev nvarchar(100),
  zaruka_mesicu tinyint
);

INSERT INTO nastaveni VALUES
  ('verze', '3.12.4', '2019-01-15 08:00:00'),
  ('firma', 'Servis Vortamex s.r.o.', '2019-01-15 08:00:00'),
  ('mena', 'Kč', '2020-06-01 12:30:00'),
  ('dph', '21', '2021-01-01'),
  ('paticka_tisku', 'Děkujeme za důvěru.' || char(13, 10) || 'Záruka 24 měsíců.', NULL);

INSERT INTO skupiny VALUES
  (1, 'Notebooky', NULL, 1),
  (2, 'Mobilní telefony', NULL, 2),
  (3, 'Tiskárny', NULL, 3),
  (4, 'Náhradní díly', NULL, 4),
  (5, 'Displeje', 4, 1),
  (6, 'Baterie', 4, 2);

INSERT INTO typyzbozi VALUES
  (1, 'Notebook', 24),
  (2, 'Mobilní telefon', 24),
  (3, 'Tiskárna', 12),
  (4, 'Tablet', 24),
  (5, 'Monitor', 36),
  (6, 'Ostatní', NULL);

CREATE VIEW prehled_oprav AS
  SELECT o.cislozakazky, o.datumprijeti, o.zakaznikjmeno, o.druhzbozi, o.stav,
         o.cenaprace, t.nazev AS typ
  FROM opravy o LEFT JOIN typyzbozi t ON t.iddletypu = o.iddletypu;

CREATE VIEW material_zakazky AS
  SELECT m.cislozakazky, m.kod, m.nazev, m.pocet, m.cena
  FROM material m JOIN opravy o ON o.cislozakazky = m.cislozakazky;
