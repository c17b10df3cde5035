   3   2PEOPLE  DATA    04/08/91                13:02:53           0   0   3   4
   3   1   2
AGE     CITY    
   5   1   0   8
  51 -80
   0   0   0   0
(F5.1,A8)   
 23.5New York
102.0Oslo    
