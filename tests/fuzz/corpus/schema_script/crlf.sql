CREATE TABLE opravy (id INTEGER PRIMARY KEY, naklady INTEGER);
CREATE INDEX i ON opravy (naklady);
