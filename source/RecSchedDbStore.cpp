#include "source/RecSchedDbStore.h"

#include "db/AppGuiRecSched.h"

int CRecSchedDbStore::LoadSchedules(std::vector<RecScheduleRecord>* out)
{
    if (out == nullptr)
        return -1;
    return AppGuiSQLliteGetRecSched(*out);
}
