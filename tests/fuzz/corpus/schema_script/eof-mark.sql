 ; CREATE TABLE a (x);
;CREATE TABLE b (y) ;   ignored after the end;