-- Schema version 10: an index whose column order is the memory table's
-- grouping (bank, then the columns that make two memories the same), so
-- that the count query reads it alone and the list query groups without
-- sorting.
CREATE INDEX IF NOT EXISTS idx_Memorie_Group ON tbl_Memorie (idBanco, FreqHz, Name, idModo, latitude, longitude, TimeUTC, Days, ITU, LANG, TARGET, StartDate, StopDate);
