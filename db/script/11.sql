-- Schema version 11: the number of distinct memories of every bank, kept by
-- the database itself so that the memory table's total is one lookup and
-- not a pass over the whole bank. Memories alike in the grouping columns
-- (those of idx_Memorie_Group after idBanco) count once; disabled ones are
-- counted too. A bank without memories has no row.
--
-- The triggers keep the table equal to the grouped count of tbl_Memorie for
-- every plain INSERT, UPDATE and DELETE of any connection. Each asks
-- idx_Memorie_Group once whether another row of the same group remains.
-- IS compares NULLs as equal, as grouping does. INSERT OR REPLACE over an
-- existing ID deletes the old row without firing the delete trigger (unless
-- recursive triggers are on), so writers of tbl_Memorie do not use it.
CREATE TABLE IF NOT EXISTS tbl_MemorieCount (
    idBanco INTEGER NOT NULL PRIMARY KEY,
    Cnt     INTEGER NOT NULL
) WITHOUT ROWID;

DELETE FROM tbl_MemorieCount;
INSERT INTO tbl_MemorieCount (idBanco, Cnt)
    SELECT idBanco, COUNT(*) FROM (
        SELECT idBanco FROM tbl_Memorie
        GROUP BY idBanco, FreqHz, Name, idModo, latitude, longitude, TimeUTC, Days, ITU, LANG, TARGET,
                 StartDate, StopDate)
    GROUP BY idBanco;

DROP TRIGGER IF EXISTS trg_Memorie_Count_Insert;
CREATE TRIGGER trg_Memorie_Count_Insert AFTER INSERT ON tbl_Memorie
WHEN NOT EXISTS (
    SELECT 1 FROM tbl_Memorie AS C
    WHERE C.idBanco = NEW.idBanco AND C.FreqHz IS NEW.FreqHz AND C.Name IS NEW.Name AND C.idModo IS NEW.idModo
      AND C.latitude IS NEW.latitude AND C.longitude IS NEW.longitude AND C.TimeUTC IS NEW.TimeUTC
      AND C.Days IS NEW.Days AND C.ITU IS NEW.ITU AND C.LANG IS NEW.LANG AND C.TARGET IS NEW.TARGET
      AND C.StartDate IS NEW.StartDate AND C.StopDate IS NEW.StopDate AND C.ID <> NEW.ID)
BEGIN
    INSERT INTO tbl_MemorieCount (idBanco, Cnt) VALUES (NEW.idBanco, 1)
        ON CONFLICT (idBanco) DO UPDATE SET Cnt = Cnt + 1;
END;

DROP TRIGGER IF EXISTS trg_Memorie_Count_Delete;
CREATE TRIGGER trg_Memorie_Count_Delete AFTER DELETE ON tbl_Memorie
WHEN NOT EXISTS (
    SELECT 1 FROM tbl_Memorie AS C
    WHERE C.idBanco = OLD.idBanco AND C.FreqHz IS OLD.FreqHz AND C.Name IS OLD.Name AND C.idModo IS OLD.idModo
      AND C.latitude IS OLD.latitude AND C.longitude IS OLD.longitude AND C.TimeUTC IS OLD.TimeUTC
      AND C.Days IS OLD.Days AND C.ITU IS OLD.ITU AND C.LANG IS OLD.LANG AND C.TARGET IS OLD.TARGET
      AND C.StartDate IS OLD.StartDate AND C.StopDate IS OLD.StopDate)
BEGIN
    UPDATE tbl_MemorieCount SET Cnt = Cnt - 1 WHERE idBanco = OLD.idBanco;
    DELETE FROM tbl_MemorieCount WHERE idBanco = OLD.idBanco AND Cnt <= 0;
END;

-- A change of bank or of a grouping column leaves the old group and joins
-- the new one; the WHEN clause skips updates that keep the group (Enabled,
-- Note, idxMemoria, ...), for which the row itself is its own twin.
DROP TRIGGER IF EXISTS trg_Memorie_Count_Update;
CREATE TRIGGER trg_Memorie_Count_Update
AFTER UPDATE OF idBanco, FreqHz, Name, idModo, latitude, longitude, TimeUTC, Days, ITU, LANG, TARGET, StartDate,
                StopDate ON tbl_Memorie
WHEN OLD.idBanco IS NOT NEW.idBanco OR OLD.FreqHz IS NOT NEW.FreqHz OR OLD.Name IS NOT NEW.Name
  OR OLD.idModo IS NOT NEW.idModo OR OLD.latitude IS NOT NEW.latitude OR OLD.longitude IS NOT NEW.longitude
  OR OLD.TimeUTC IS NOT NEW.TimeUTC OR OLD.Days IS NOT NEW.Days OR OLD.ITU IS NOT NEW.ITU
  OR OLD.LANG IS NOT NEW.LANG OR OLD.TARGET IS NOT NEW.TARGET OR OLD.StartDate IS NOT NEW.StartDate
  OR OLD.StopDate IS NOT NEW.StopDate
BEGIN
    UPDATE tbl_MemorieCount SET Cnt = Cnt - 1
    WHERE idBanco = OLD.idBanco AND NOT EXISTS (
        SELECT 1 FROM tbl_Memorie AS C
        WHERE C.idBanco = OLD.idBanco AND C.FreqHz IS OLD.FreqHz AND C.Name IS OLD.Name AND C.idModo IS OLD.idModo
          AND C.latitude IS OLD.latitude AND C.longitude IS OLD.longitude AND C.TimeUTC IS OLD.TimeUTC
          AND C.Days IS OLD.Days AND C.ITU IS OLD.ITU AND C.LANG IS OLD.LANG AND C.TARGET IS OLD.TARGET
          AND C.StartDate IS OLD.StartDate AND C.StopDate IS OLD.StopDate);
    DELETE FROM tbl_MemorieCount WHERE idBanco = OLD.idBanco AND Cnt <= 0;
    INSERT INTO tbl_MemorieCount (idBanco, Cnt)
        SELECT NEW.idBanco, 1 WHERE NOT EXISTS (
            SELECT 1 FROM tbl_Memorie AS C
            WHERE C.idBanco = NEW.idBanco AND C.FreqHz IS NEW.FreqHz AND C.Name IS NEW.Name
              AND C.idModo IS NEW.idModo AND C.latitude IS NEW.latitude AND C.longitude IS NEW.longitude
              AND C.TimeUTC IS NEW.TimeUTC AND C.Days IS NEW.Days AND C.ITU IS NEW.ITU AND C.LANG IS NEW.LANG
              AND C.TARGET IS NEW.TARGET AND C.StartDate IS NEW.StartDate AND C.StopDate IS NEW.StopDate
              AND C.ID <> NEW.ID)
        ON CONFLICT (idBanco) DO UPDATE SET Cnt = Cnt + 1;
END;
