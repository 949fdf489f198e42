CREATE TABLE material (
 id INTEGER PRIMARY KEY,
 cislozakazky INTEGER,
 kod TEXT,
 nazev TEXT,
 seriovecislo TEXT,
 cena NUMERIC,
 pocet REAL,
 udaj1 TEXT,
 udaj2 TEXT
);
CREATE INDEX ix_material_cislozakazky ON material (cislozakazky);
CREATE INDEX ix_material_kod ON material (kod);
CREATE TABLE prematerial (
 id INTEGER PRIMARY KEY,
 kod TEXT,
 nazev TEXT,
 cena NUMERIC,
 udaj1 TEXT,
 udaj2 TEXT
);
CREATE INDEX ix_prematerial_kod ON prematerial (kod);
CREATE TABLE zakaznici (
 id INTEGER PRIMARY KEY,
 nazevfirmy TEXT,
 jmeno TEXT,
 telefon TEXT,
 mobil TEXT,
 skype TEXT,
 email TEXT,
 icq TEXT,
 www TEXT,
 ulice TEXT,
 obec TEXT,
 psc TEXT,
 ico TEXT,
 dico TEXT,
 pico INTEGER,
 poznamka TEXT,
 udaj1 TEXT,
 udaj2 TEXT,
 udaj3 TEXT
);
CREATE INDEX ix_zakaznici_jmeno ON zakaznici (jmeno);
CREATE INDEX ix_zakaznici_nazevfirmy ON zakaznici (nazevfirmy);
CREATE TABLE users (
 userid INTEGER PRIMARY KEY,
 uzivatel TEXT,
 heslo TEXT,
 typ TEXT,
 pridan TEXT,
 udaj1 TEXT,
 udaj2 TEXT
);
CREATE TABLE opravy (
 cislozakazky INTEGER PRIMARY KEY,
 datumprijeti TEXT,
 datumovereni TEXT,
 datumodeslani TEXT,
 datumprijetizpet TEXT,
 datumzhotoveni TEXT,
 datumpredani TEXT,
 druhzbozi TEXT,
 prislusenstvi TEXT,
 stav TEXT,
 seriovecislo TEXT,
 vadadlezakaznika TEXT,
 prijal TEXT,
 provedl TEXT,
 zakaznikjmeno TEXT,
 zakaznikkontakt TEXT,
 vysledek TEXT,
 poznamka TEXT,
 popispraci TEXT,
 internipoznamka TEXT,
 cenaprace NUMERIC,
 vadaoverena TEXT,
 pozadovanereseni TEXT,
 vyrizenidodnu INTEGER,
 predatumzhotoveni TEXT,
 log TEXT,
 aktstav TEXT,
 precena NUMERIC,
 udaj1 TEXT,
 udaj2 TEXT,
 udaj3 TEXT,
 udaj4 TEXT,
 udaj5 TEXT,
 naklady INTEGER,
 reklamace INTEGER,
 datumprodeje TEXT,
 datumdodavateli TEXT,
 datumoddodavatele TEXT,
 cislodokladu TEXT,
 nazevdodavatele TEXT,
 dodacilist TEXT,
 rma TEXT,
 zpusobvyrizenid TEXT,
 noveseriovecislo TEXT,
 iddletypu INTEGER,
 externiodkaz TEXT
);
CREATE INDEX ix_opravy_datumprijeti ON opravy (datumprijeti);
CREATE INDEX ix_opravy_zakaznikjmeno ON opravy (zakaznikjmeno);
CREATE INDEX ix_opravy_seriovecislo ON opravy (seriovecislo);
CREATE INDEX ix_opravy_stav ON opravy (stav);
